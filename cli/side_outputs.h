#pragma once

#include <string>
#include <string_view>

#include "picture/write/save_file.h"

namespace cli {

// The files a run writes beside the picture, once the picture is written.
struct SideOutputs {
    std::string reportPath;          // empty: no report
    picture::SaveRules reportRules;  // --report -: the standard output's descriptor
    std::string htmlPath;            // empty: no page
    std::string pageAddress;         // where the page will be published; empty: not known
    picture::SaveRules htmlRules;
};

// Before any work: two outputs that are one file are a usage error (2); an output that cannot
// be written (the picture's too when `checkPicture`) fails the run at once (1). Says so on
// stderr, ending with `nothingDone` ("nothing fetched"). Gives 0 when all is well.
int CheckOutputsBeforeRun(const std::string& outputPath, const picture::SaveRules& saveRules,
                          const SideOutputs& outputs, bool checkPicture,
                          std::string_view nothingDone);

// Writes `text` whole under `path` by the save rules, or nothing; false with the `reason`.
bool WriteWholeFile(const std::string& path, const picture::SaveRules& rules, std::string_view text,
                    std::string& reason);

// Writes the report and the page that were asked for, saying on stderr what could not be
// written; false when something could not.
bool WriteSideOutputs(const SideOutputs& outputs, std::string_view reportText,
                      std::string_view pageText);

}  // namespace cli
