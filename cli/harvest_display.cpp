#include "cli/harvest_display.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "cli/terminal_columns.h"
#include "cli/translation.h"
#include "web/code_page.h"

namespace cli {
namespace {

using Step = harvest::HarvestHost::Step;

constexpr int kBarWidth = 20;
constexpr int kDefaultColumns = 80;

int Columns(int fd) {
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : kDefaultColumns;
}

std::string Duration(double seconds) {
    const long long whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// Writes what the output takes at once, or all of it when `wait`; the bytes written.
std::size_t WriteSome(int fd, std::string_view text, bool wait) {
    std::size_t written = 0;
    while (written < text.size()) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, wait ? -1 : 0) <= 0 && !wait) {
            break;
        }
        if (!wait && (ready.revents & POLLOUT) == 0) {
            break;
        }
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            if (!wait) {
                break;
            }
            continue;
        }
        if (n <= 0) {
            break;  // a closed or broken output: nothing more can be shown
        }
        written += std::size_t(n);
    }
    return written;
}

// The harvest's status in the messages' language. The harvest words it in Chinese for the
// desktop program: "正在提取第N页会员ID" while it reads a ranking page, "正在提取NAME的头像   I-N"
// while it fetches a member's avatar. Anything else is shown as it came.
std::string StatusWords(const std::string& status) {
    constexpr std::string_view kReading = "正在提取", kPage = "第", kPageEnd = "页会员ID",
                               kAvatar = "的头像   ";
    if (!status.starts_with(kReading)) {
        return status;
    }
    const std::string_view rest = std::string_view(status).substr(kReading.size());
    if (rest.starts_with(kPage) && rest.ends_with(kPageEnd)) {
        const std::string page(
            rest.substr(kPage.size(), rest.size() - kPage.size() - kPageEnd.size()));
        return Formatted(_("reading ranking page %s"), page.c_str());
    }
    // The name may hold anything; the count after it holds only digits and a dash.
    if (const std::size_t avatar = rest.rfind(kAvatar); avatar != std::string_view::npos) {
        const std::string name(rest.substr(0, avatar));
        const std::string count(rest.substr(avatar + kAvatar.size()));
        return Formatted(_("fetching the avatar of %s   %s"), name.c_str(), count.c_str());
    }
    return status;
}

}  // namespace

int HarvestDisplay::Twentieth(const Snapshot& now) {
    return now.total > 0 ? int(std::clamp<std::int64_t>(now.done, 0, now.total) * 20 / now.total)
                         : 20;
}

std::string PrintableText(const web::Text& gbk) {
    std::string text = web::GbkToUtf8(gbk);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            text[i] = '?';
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            text.replace(i, 2, "?");  // C1 control, U+0080..U+009F
        }
    }
    return text;
}

HarvestDisplay::HarvestDisplay(int fd, bool quiet)
    : fd_(fd),
      terminal_(::isatty(fd) == 1),
      quiet_(quiet),
      stepStart_(std::chrono::steady_clock::now()) {}

void HarvestDisplay::SetStatus(const web::Text& status) {
    std::string text = StatusWords(PrintableText(status));
    std::lock_guard lock(mutex_);
    state_.status = std::move(text);
}

void HarvestDisplay::SetProgress(Step step, std::int64_t done, std::int64_t total) {
    std::lock_guard lock(mutex_);
    if (step != state_.step) {
        state_.status.clear();  // the last page's text says nothing of the members
    }
    if (step != state_.step || done == 0) {
        stepStart_ = std::chrono::steady_clock::now();
    }
    state_.known = true;
    state_.step = step;
    state_.done = done;
    state_.total = total;
}

void HarvestDisplay::SetRequestsOpen(int open) {
    std::lock_guard lock(mutex_);
    state_.open = open;
}

void HarvestDisplay::Note(std::string line) {
    std::lock_guard lock(mutex_);
    notes_.push_back(std::move(line) + "\n");
}

HarvestDisplay::Snapshot HarvestDisplay::Take() {
    std::lock_guard lock(mutex_);
    Snapshot now = state_;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart_).count();
    now.rate = seconds > 0.05 ? double(now.done) / seconds : 0;
    return now;
}

std::string HarvestDisplay::Line(const Snapshot& now) const {
    const auto done = static_cast<long long>(now.done), total = static_cast<long long>(now.total);
    std::string line = now.step == Step::Pages
                           ? Formatted(_("ranking pages %lld/%lld"), done, total)
                           : Formatted(_("members %lld/%lld"), done, total);
    if (now.total > 0) {
        line += " (" + std::to_string(now.done * 100 / now.total) + "%)";
    }
    // The requests open while the step runs: once it is done nothing is open, and a last line
    // saying "0" would read as the state of the run all along when it was too quick for any
    // other line.
    if (now.done < now.total) {
        line += Formatted(ngettext(", %d request open", ", %d requests open",
                                   static_cast<unsigned long>(now.open)),
                          now.open);
    }
    if (now.rate > 0) {
        // A number for the terminal only, with the C locale's decimal point.
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.1f", now.rate);
        line += Formatted(_(", %s a second"), rate);
        if (now.done < now.total) {
            line += Formatted(_(", %s left"),
                              Duration(double(now.total - now.done) / now.rate).c_str());
        }
    }
    return line;
}

std::string HarvestDisplay::TerminalFrame(const Snapshot& now) const {
    const int filled =
        now.total > 0
            ? int(std::clamp<std::int64_t>(now.done, 0, now.total) * kBarWidth / now.total)
            : kBarWidth;
    std::string frame = "[" + std::string(std::size_t(filled), '#') +
                        std::string(std::size_t(kBarWidth - filled), ' ') + "] " + Line(now);
    if (!now.status.empty()) {
        frame += "  " + now.status;
    }
    // One column spare, so that the cursor never wraps to a new line; the end shortened with "…"
    // in whole characters, measured as the terminal shows them.
    frame = FitTerminalColumns(frame, Columns(fd_) - 1);
    // Back to the start of the line and erase it: the new frame may be shorter than the last.
    return "\r\x1b[K" + frame;
}

std::string HarvestDisplay::PlainLine(const Snapshot& now) const {
    return now.status.empty() ? Line(now)
                              : Formatted(_("%s: %s"), Line(now).c_str(), now.status.c_str());
}

bool HarvestDisplay::Write(const std::string& text, bool wait) {
    return WriteSome(fd_, text, wait) == text.size();
}

bool HarvestDisplay::WriteNotes(bool wait) {
    for (;;) {
        std::string note;
        {
            std::lock_guard lock(mutex_);
            if (notes_.empty()) {
                return true;
            }
            note = std::move(notes_.front());
            notes_.pop_front();
        }
        if (lineOpen_) {
            // The bar's line is erased, the note written in its place, the bar drawn anew below.
            note = "\r\x1b[K" + note;
            lastFrame_.clear();
        }
        const std::size_t written = WriteSome(fd_, note, wait);
        if (written > 0) {
            lineOpen_ = false;
        }
        if (written < note.size()) {
            std::lock_guard lock(mutex_);
            notes_.push_front(note.substr(written));
            return false;
        }
    }
}

void HarvestDisplay::Draw() {
    if (!WriteNotes(false)) {
        return;
    }
    const Snapshot now = Take();
    if (!now.known || quiet_) {
        return;
    }
    if (terminal_) {
        std::string frame = TerminalFrame(now);
        if (frame != lastFrame_ && Write(frame, false)) {
            lastFrame_ = std::move(frame);
            lineOpen_ = true;
        }
        return;
    }
    const int twentieth = Twentieth(now);
    if (now.step != lastStep_ || twentieth > lastTwentieth_) {
        if (Write(PlainLine(now) + "\n", false)) {
            lastStep_ = now.step;
            lastTwentieth_ = twentieth;
        }
    }
}

void HarvestDisplay::Finish(bool complete) {
    // After a stop nothing is waited for: the process is about to end.
    WriteNotes(complete);
    Snapshot now = Take();
    if (quiet_) {
        return;
    }
    if (!complete) {
        if (lineOpen_) {
            Write("\n", false);
        }
    } else if (terminal_) {
        now.done = now.total;
        Write(TerminalFrame(now) + "\n", true);
    } else if (now.known) {
        now.done = now.total;
        if (now.step != lastStep_ || Twentieth(now) > lastTwentieth_) {
            Write(PlainLine(now) + "\n", true);
        }
    }
    lineOpen_ = false;
}

}  // namespace cli
