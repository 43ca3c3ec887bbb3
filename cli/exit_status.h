#pragma once

namespace cli {

// The process exit statuses of mosaro-collage.
enum ExitStatus : int {
    kWritten = 0,           // the picture was written
    kNotWritten = 1,        // the picture could not be written
    kUsageError = 2,        // the command line or its inputs are wrong
    kForumUnreachable = 3,  // the forum could not be reached, or no ranking page could be read
    kDeadlinePassed = 4,    // --deadline passed first; nothing was written
};
// A stop signal ends the process with 128 + its number, and with 0 once the picture is saved.

}  // namespace cli
