#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "tests/picture/test_pictures.h"

namespace cli::testing {

struct Outcome {
    int status = -1;  // the exit status; -1 when the process ended by a signal
    std::string out, err;
};

// Runs mosaro-collage with `args` to its end, its stdout and stderr kept in files in `folder`
// meanwhile; `fileSizeLimit` > 0 caps the size of any file it writes.
Outcome RunCollage(const picture::testing::TempFolder& folder, std::vector<std::string> args,
                   rlim_t fileSizeLimit = 0);

}  // namespace cli::testing
