#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>

#include "cli/translation.h"

namespace cli {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(std::FILE* stream, bool quiet)
    : stream_(stream), terminal_(::isatty(::fileno(stream)) == 1), quiet_(quiet) {}

Progress::~Progress() {
    std::lock_guard lock(mutex_);
    if (barOpen_) {
        std::fputc('\n', stream_);
    }
}

void Progress::Start(std::string_view step, std::int64_t total) {
    std::lock_guard lock(mutex_);
    if (barOpen_) {
        std::fputc('\n', stream_);
        barOpen_ = false;
    }
    step_ = step;
    total_ = std::max<std::int64_t>(total, 0);
    done_ = 0;
    shownTwentieth_ = -1;
    shownPercent_ = -1;
    shownDone_ = 0;
    drawnDone_ = -1;
    Show(0, false);
}

void Progress::Advance(std::int64_t units) {
    const std::int64_t done = done_.fetch_add(units) + units;
    const int percent = total_ > 0 ? int(std::min<std::int64_t>(done * 100 / total_, 100)) : 100;
    // Cheap test first: most steps change nothing on screen.
    if (percent == shownPercent_) {
        return;
    }
    std::lock_guard lock(mutex_);
    // Read again under the lock: another thread may have counted further and shown more.
    Show(done_.load(), false);
}

void Progress::Finish() {
    std::lock_guard lock(mutex_);
    Show(total_, true);
    if (barOpen_) {
        std::fputc('\n', stream_);
        barOpen_ = false;
    }
    std::fflush(stream_);
}

void Progress::Note(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (barOpen_) {
        std::fputc('\n', stream_);
        barOpen_ = false;
    }
    std::fprintf(stream_, "%.*s\n", int(line.size()), line.data());
    shownPercent_ = -1;  // the bar is drawn again below the note
}

void Progress::Status(std::string_view line) {
    if (!quiet_) {
        Note(line);
    }
}

// Called with the lock held.
void Progress::Show(std::int64_t done, bool final) {
    if (quiet_) {
        return;
    }
    done = std::clamp(done, shownDone_, total_);  // never back
    shownDone_ = done;
    const int percent = total_ > 0 ? int(done * 100 / total_) : 100;
    if (terminal_) {
        // The final frame is drawn unless the bar already shows it.
        if (percent == shownPercent_ && (!final || done == drawnDone_)) {
            return;
        }
        drawnDone_ = done;
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stream_, "\r%-18s [%.*s%*s] %3d%% %lld/%lld", step_.c_str(), filled,
                     "##############################", kBarWidth - filled, "", percent,
                     static_cast<long long>(done), static_cast<long long>(total_));
        barOpen_ = true;
        std::fflush(stream_);
    } else {
        // A line per twentieth at most, and the last one once.
        const int twentieth = percent / 5;
        if (twentieth == shownTwentieth_ && (!final || shownPercent_ == percent)) {
            return;
        }
        std::fprintf(stream_, "%s\n",
                     Formatted(_("%s: %lld of %lld"), step_.c_str(), static_cast<long long>(done),
                               static_cast<long long>(total_))
                         .c_str());
        shownTwentieth_ = twentieth;
    }
    shownPercent_ = percent;
}

}  // namespace cli
