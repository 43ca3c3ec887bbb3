#pragma once

#include <string>
#include <string_view>

#include "cli/progress.h"
#include "web/text.h"

namespace cli {

// Lays the avatars out exactly as the preview does (`perRowText` to a row, cells `sizeText`
// square, each item an image id as decimal text) and writes the picture to `outputPath` with
// the bytes saving writes. Gives the exit status: 0 written; 1 not, with the file and the reason
// on stderr.
int WriteCollage(const web::TextList& avatarIds, std::string_view perRowText,
                 std::string_view sizeText, const std::string& outputPath, Progress& progress);

// How many threads the picture work uses: the cores there are, within reason.
int WorkerThreads();

}  // namespace cli
