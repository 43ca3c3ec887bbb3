#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/picture/test_pictures.h"

namespace cli::testing {

struct Outcome {
    int status = -1;  // the exit status; -1 when the process ended by a signal
    std::string out, err;
};

// Runs mosaro-collage with `args` to its end, its stdout and stderr kept in files in `folder`
// meanwhile; `fileSizeLimit` > 0 caps the size of any file it writes. `environment` ("NAME=value")
// goes over this process's; the messages are English unless it names a language (LANG, LC_ALL,
// LC_MESSAGES or LANGUAGE).
Outcome RunCollage(const picture::testing::TempFolder& folder, std::vector<std::string> args,
                   rlim_t fileSizeLimit = 0, const std::vector<std::string>& environment = {});

// Starts mosaro-collage with `args`, its stdout and stderr on the descriptors given (-1:
// /dev/null), and `environment` over this process's as RunCollage does; gives its process id,
// -1 when it could not be started.
pid_t StartCollage(std::vector<std::string> args, int stdoutFd, int stderrFd,
                   const std::vector<std::string>& environment = {});

// The exit status, -1 for an end by a signal, -2 when it did not end within `timeout` (it is
// killed then).
int WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

}  // namespace cli::testing
