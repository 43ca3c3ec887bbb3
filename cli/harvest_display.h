#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "harvest/harvest_host.h"
#include "web/text.h"

namespace cli {

// The harvest's progress on stderr. The harvest's threads only record where it stands; the
// front end's thread draws: on a terminal one line redrawn in place (a bar over the ranking
// pages, then over the members done, with the requests open, the rate and the time left, and
// the harvest's status after them, in the messages' language), shortened with "…" to the terminal's
// width; elsewhere a line per 5% at most. A frame the output cannot take at once is dropped, so a
// stalled terminal or a full pipe never holds up the harvest or its stop.
class HarvestDisplay {
  public:
    // `quiet`: the notes only, no progress.
    explicit HarvestDisplay(int fd, bool quiet = false);
    HarvestDisplay(const HarvestDisplay&) = delete;
    HarvestDisplay& operator=(const HarvestDisplay&) = delete;

    // From any thread; these only record.
    void SetStatus(const web::Text& status);
    void SetProgress(harvest::HarvestHost::Step step, std::int64_t done, std::int64_t total);
    void SetRequestsOpen(int open);
    // A line of its own (a warning), printed above the bar by the next Draw.
    void Note(std::string line);

    // From the front end's thread: draws what changed since the last call, waiting for nothing.
    void Draw();
    // The run has ended: the line is ended. A complete run's last frame, its bar at the end, and
    // every note are written, waiting if need be; after a stop nothing is waited for.
    void Finish(bool complete);

    // How often Draw is worth calling.
    static constexpr std::chrono::milliseconds kInterval{100};

  private:
    struct Snapshot {
        bool known = false;  // the harvest has said where it stands
        harvest::HarvestHost::Step step = harvest::HarvestHost::Step::Pages;
        std::int64_t done = 0;
        std::int64_t total = 0;
        int open = 0;
        std::string status;  // UTF-8, printable
        double rate = 0;     // pages or members a second in this step
    };
    Snapshot Take();
    static int Twentieth(const Snapshot& now);
    std::string TerminalFrame(const Snapshot& now) const;
    std::string Line(const Snapshot& now) const;
    // A line of its own when the output is no terminal: Line and the harvest's status.
    std::string PlainLine(const Snapshot& now) const;
    bool Write(const std::string& text, bool wait);
    bool WriteNotes(bool wait);

    const int fd_;
    const bool terminal_;
    const bool quiet_;

    std::mutex mutex_;  // guards the recorded state below
    Snapshot state_;
    std::chrono::steady_clock::time_point stepStart_;
    std::deque<std::string> notes_;

    // The front end's thread only.
    bool lineOpen_ = false;
    std::string lastFrame_;
    int lastTwentieth_ = -1;
    harvest::HarvestHost::Step lastStep_ = harvest::HarvestHost::Step::Pages;
};

// The text in UTF-8 with control characters shown as '?': a forum can smuggle any byte into a
// member's name through its percent coding, and an escape sequence must not reach the terminal.
std::string PrintableText(const web::Text& gbk);

}  // namespace cli
