#include "cli/harvest_mode.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/collage_output.h"
#include "cli/progress.h"
#include "harvest/harvest.h"
#include "web/code_page.h"

namespace cli {
namespace {

constexpr int kInterruptedStatus = 128 + SIGINT;
constexpr int kBarWidth = 20;
constexpr int kDefaultColumns = 80;

// Owns a file descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Ctrl-C, read from a descriptor instead of ending the process: SIGINT is blocked in the calling
// thread and so in every thread it starts afterwards (the harvest's worker, the drawing threads).
class InterruptSignal {
  public:
    InterruptSignal() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        fd_ = ::signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;
    ~InterruptSignal() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

    bool Ok() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // True once Ctrl-C has been pressed; consumes the signal.
    bool Arrived() {
        signalfd_siginfo info{};
        bool arrived = false;
        while (::read(fd_, &info, sizeof info) == sizeof info) {
            arrived = true;
        }
        return arrived;
    }

  private:
    sigset_t set_{};
    sigset_t previous_{};
    int fd_ = -1;
};

// The text in UTF-8 with control characters shown as '?': a forum can smuggle any byte into a
// member's name through its percent coding, and an escape sequence must not reach the terminal.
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

// The longest head of UTF-8 `text` that fills at most `columns` cells, counting every
// non-ASCII character as two (the Chinese of the progress texts).
std::string FitColumns(const std::string& text, int columns) {
    int used = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        const auto lead = static_cast<unsigned char>(text[end]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const int width = lead < 0x80 ? 1 : 2;
        if (used + width > columns || end + length > text.size()) {
            break;
        }
        used += width;
        end += length;
    }
    return text.substr(0, end);
}

// The harvest's progress texts on stderr: on a terminal one line redrawn in place behind a
// bar, elsewhere one line per text.
class StatusDisplay {
  public:
    StatusDisplay() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    StatusDisplay(const StatusDisplay&) = delete;
    StatusDisplay& operator=(const StatusDisplay&) = delete;
    ~StatusDisplay() { EndLine(); }

    void Show(const web::Text& status) {
        status_ = PrintableText(status);
        if (!terminal_) {
            std::fprintf(stderr, "%s\n", status_.c_str());
        }
    }

    void SetProgress(std::int64_t current, std::int64_t total) {
        if (!terminal_) {
            return;
        }
        const std::int64_t done = std::clamp<std::int64_t>(current - 1, 0, total);
        const int filled = total > 0 ? int(done * kBarWidth / total) : 0;
        const std::string bar = "[" + std::string(filled, '#') +
                                std::string(kBarWidth - filled, ' ') + "] " +
                                std::to_string(current) + "/" + std::to_string(total) + " ";
        const int room = std::max(0, Columns() - 1 - int(bar.size()));
        // \r and "erase to the end of the line": the new text may be shorter than the last.
        std::fprintf(stderr, "\r\x1b[K%s%s", bar.c_str(), FitColumns(status_, room).c_str());
        std::fflush(stderr);
        lineOpen_ = true;
    }

    void EndLine() {
        if (lineOpen_) {
            std::fputc('\n', stderr);
            lineOpen_ = false;
        }
    }

  private:
    static int Columns() {
        winsize size{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col
                                                                                 : kDefaultColumns;
    }

    bool terminal_;
    bool lineOpen_ = false;
    std::string status_;
};

// The worker's front end: the inputs, the display, and a descriptor that becomes readable when
// the run completes. Called on the worker thread only; the display is not shared.
class TerminalHost : public harvest::HarvestHost {
  public:
    TerminalHost(web::Text forumName, web::Text pageCountText, StatusDisplay& display,
                 int completedFd)
        : forumName_(std::move(forumName)),
          pageCountText_(std::move(pageCountText)),
          display_(display),
          completedFd_(completedFd) {}

    web::Text ReadForumName() override { return forumName_; }
    web::Text ReadPageCountText() override { return pageCountText_; }
    void ShowStatus(const web::Text& status) override { display_.Show(status); }
    void ShowProgress(Step, std::int64_t current, std::int64_t total) override {
        display_.SetProgress(current, total);
    }
    void HarvestCompleted() override {
        const std::uint64_t one = 1;
        while (::write(completedFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

  private:
    const web::Text forumName_;
    const web::Text pageCountText_;
    StatusDisplay& display_;
    const int completedFd_;
};

// Waits for the completion or Ctrl-C; true for the completion.
bool WaitForCompletion(int completedFd, InterruptSignal& interrupt) {
    pollfd fds[2] = {{interrupt.Fd(), POLLIN, 0}, {completedFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return false;
        }
        if (interrupt.Arrived()) {
            return false;
        }
        if (fds[1].revents != 0) {
            return true;
        }
    }
}

}  // namespace

int RunHarvestMode(const HarvestModeArgs& args) {
    // The program's Text is GBK; what was typed came in the terminal's UTF-8.
    const web::Text forumName = web::Utf8ToGbk(args.forumUtf8);
    const web::Text pageCountText = web::Utf8ToGbk(args.pagesText);
    const web::Text perRowText = web::Utf8ToGbk(args.perRowText);
    const web::Text sizeText = web::Utf8ToGbk(args.sizeText);

    InterruptSignal interrupt;
    const FileDescriptor completed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!interrupt.Ok() || completed.Get() < 0) {
        std::fprintf(stderr, "mosaro-collage: cannot set up the harvest: %s\n",
                     std::strerror(errno));
        return 1;
    }

    web::TextList avatarIds;
    {
        StatusDisplay display;
        TerminalHost host(forumName, pageCountText, display, completed.Get());
        harvest::Harvest harvest(host);
        harvest.Start();
        const bool finished = WaitForCompletion(completed.Get(), interrupt);
        harvest.Stop();  // joins: the worker has ended either way
        display.EndLine();
        if (!finished) {
            std::fprintf(stderr, "mosaro-collage: stopped; %s not written\n",
                         args.outputPath.c_str());
            return kInterruptedStatus;
        }
        avatarIds = harvest.AvatarIdList();
        // The process ends soon; the registry keeps the images for the drawing below.
    }

    const auto missing = std::count_if(avatarIds.begin(), avatarIds.end(),
                                       [](const web::Text& id) { return web::TextToInt(id) == 0; });
    if (avatarIds.empty()) {
        std::fprintf(stderr, "mosaro-collage: the forum listed no members\n");
    } else if (missing > 0) {
        std::fprintf(stderr, "mosaro-collage: %td of %zu avatars missing; their cells stay white\n",
                     missing, avatarIds.size());
    }
    if (interrupt.Arrived()) {
        std::fprintf(stderr, "mosaro-collage: stopped; %s not written\n", args.outputPath.c_str());
        return kInterruptedStatus;
    }

    Progress progress;
    const int status = WriteCollage(avatarIds, perRowText, sizeText, args.outputPath,
                                    args.pictureSettings, progress);
    // A Ctrl-C during the writing waited for it: the file is whole, never half-written.
    if (interrupt.Arrived() && status == 0) {
        std::fprintf(stderr, "mosaro-collage: interrupted after %s was written\n",
                     args.outputPath.c_str());
        return kInterruptedStatus;
    }
    return status;
}

}  // namespace cli
