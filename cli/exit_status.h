#pragma once

namespace cli {

// The process exit statuses of mosaro-collage.
enum ExitStatus : int {
    kWritten = 0,           // the picture was written
    kNotWritten = 1,        // the picture, or a report or page asked for, could not be written
    kUsageError = 2,        // the command line or its inputs are wrong
    kForumUnreachable = 3,  // the forum could not be reached, or no ranking page could be read
    kDeadlinePassed = 4,    // --deadline passed before the picture was in place; no file was
                            // replaced (a picture going into a pipe is cut short)
};
// A stop signal ends the process with 128 + its number before the picture is in place; after,
// with 0 once the report and page asked for are too, else with kNotWritten.

}  // namespace cli
