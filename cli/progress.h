#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace cli {

// Progress on stderr: a bar redrawn in place on a terminal, plain lines (a twentieth apart at
// most) when stderr goes to a file or pipe; nothing but the notes when quiet. Advance may be
// called from several threads.
class Progress {
  public:
    explicit Progress(std::FILE* stream = stderr, bool quiet = false);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    // Begins a step of `total` units, e.g. "reading pictures" over the files.
    void Start(std::string_view step, std::int64_t total);
    void Advance(std::int64_t units = 1);
    // Ends the step, showing it complete.
    void Finish();
    // A line of its own (a warning), kept clear of the bar.
    void Note(std::string_view line);
    // A line about where the run stands: a Note unless quiet.
    void Status(std::string_view line);

  private:
    void Show(std::int64_t done, bool final);

    std::FILE* stream_;
    bool terminal_;
    const bool quiet_;
    std::mutex mutex_;
    std::string step_;
    std::int64_t total_ = 0;
    std::atomic<std::int64_t> done_{0};
    int shownTwentieth_ = -1;
    std::int64_t shownDone_ = 0;   // the most counted so far, never less
    std::int64_t drawnDone_ = -1;  // the count the bar shows
    std::atomic<int> shownPercent_{-1};
    bool barOpen_ = false;
};

}  // namespace cli
