#pragma once

#include <chrono>
#include <string>

#include "cli/side_outputs.h"

namespace cli {

// SIGINT, SIGTERM and SIGHUP, taken from here on by a thread of their own, so that no blocked
// write (stderr a full pipe nobody reads, a FIFO nobody drains) and no blocked set-up (fonts
// that never finish loading) can keep one from acting. A signal ends the process at once:
// - before the picture `outputPath` is in place, a save under way is abandoned, its temporary
//   file removed and the earlier file kept, with the status 128 + the signal and a line saying
//   the picture was not written (or, going into a pipe, was cut short);
// - once it is in place, the report and page of `sides` still missing are given a few seconds
//   to be finished (a second signal ends the wait); the process then ends with 0 when they
//   were, else with kNotWritten and a line saying the picture was written and naming them.
// A `deadline` above 0 arms SIGALRM for that time from now, which stops the run the same way,
// with kDeadlinePassed before the picture is in place.
//
// Call first in main, before any other thread starts: the signals are blocked in the calling
// thread and so in every thread it starts. Once per process.
void TakeStopSignals(const std::string& outputPath, const SideOutputs& sides,
                     std::chrono::seconds deadline = std::chrono::seconds(0));
// For a run that writes no report or page.
inline void TakeStopSignals(const std::string& outputPath,
                            std::chrono::seconds deadline = std::chrono::seconds(0)) {
    TakeStopSignals(outputPath, SideOutputs{}, deadline);
}

// While gentle (a harvest runs), a signal only asks for a stop: StopSignalFd() becomes readable
// and the front end winds the run down and ends. A second signal, or a front end still running
// a few seconds later (its output blocked), ends the process at once as above.
void SetGentleStop(bool gentle);
int StopSignalFd();
// The first signal that arrived, or 0.
int ArrivedStopSignal();
// For a front end that wound a run down: prints why nothing was written and gives the status.
int ReportStop();

}  // namespace cli
