#include "cli/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/exit_status.h"
#include "cli/translation.h"
#include "picture/write/save_file.h"

namespace cli {
namespace {

// How long a front end asked to stop gently, or one writing the report and page of a picture
// already in place, may take before the process ends anyway; either takes milliseconds unless
// its output is blocked.
constexpr std::time_t kGraceSeconds = 3;

struct StopState {
    sigset_t signals{};
    std::string picturePath;
    SideOutputs sides;
    int fd = -1;
    std::atomic<bool> gentle{false};
    std::atomic<int> arrived{0};
};

// Never destroyed: the watching thread may act while the process is ending.
StopState* state = nullptr;

// The line goes out only if stderr can take it now: a full pipe must not hold the end up.
void WriteLineIfWritable(const std::string& line) {
    pollfd fd{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    }
}

// The kernel's exit, not _exit(): a sanitizer's _exit flushes stderr first, and stderr's lock may
// be held by the main thread asleep in a write to a full pipe.
[[noreturn]] void ExitProcess(int status) {
    ::syscall(SYS_exit_group, status);
    __builtin_unreachable();
}

// The deadline comes as SIGALRM from the timer.
int StatusFor(int signal) {
    return signal == SIGALRM ? kDeadlinePassed : 128 + signal;
}

// The files a stop can leave unfinished, in the messages' words; "-" is the standard output.
struct FileWords {
    const char* named;     // the file by its name
    const char* standard;  // the file on the standard output
};
constexpr FileWords kPictureWords{"%s", N_("the picture on the standard output")};
constexpr FileWords kReportWords{N_("the report %s"), N_("the report on the standard output")};
constexpr FileWords kPageWords{N_("the page %s"), N_("the page on the standard output")};

std::string Named(const std::string& path, const FileWords& words) {
    return path == "-" ? std::string(::gettext(words.standard))
                       : Formatted(::gettext(words.named), path.c_str());
}

// A file the abandoned saves did not complete, and what became of it.
std::string Unfinished(const picture::AbandonedSaves& saves, const std::string& path,
                       const FileWords& words) {
    const std::string name = Named(path, words);
    for (const picture::AbandonedSaves::InPlace& save : saves.inPlace) {
        if (save.path == path && save.begun) {
            return Formatted(_("%s cut short"), name.c_str());
        }
    }
    return Formatted(_("%s not written"), name.c_str());
}

std::string Line(int signal, const std::string& what) {
    return "mosaro-collage: " +
           Formatted(signal == SIGALRM ? _("the deadline passed; %s") : _("stopped; %s"),
                     what.c_str()) +
           "\n";
}

// The report and page asked for and not yet in place.
std::vector<std::pair<const FileWords*, const std::string*>> MissingSides(
    const std::function<bool(const std::string&)>& saved) {
    std::vector<std::pair<const FileWords*, const std::string*>> missing;
    const std::pair<const FileWords*, const std::string*> sides[] = {
        {&kReportWords, &state->sides.reportPath}, {&kPageWords, &state->sides.htmlPath}};
    for (const auto& side : sides) {
        if (!side.second->empty() && !saved(*side.second)) {
            missing.push_back(side);
        }
    }
    return missing;
}

[[noreturn]] void EndNow(int signal) {
    const picture::AbandonedSaves saves = picture::AbandonSaves();
    if (!saves.Saved(state->picturePath)) {
        WriteLineIfWritable(Line(signal, Unfinished(saves, state->picturePath, kPictureWords)));
        ExitProcess(StatusFor(signal));
    }
    // The picture is in place: what is missing is named, never the picture.
    const auto missing =
        MissingSides([&saves](const std::string& path) { return saves.Saved(path); });
    if (missing.empty()) {
        ExitProcess(kWritten);
    }
    std::string unfinished;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const std::string side = Unfinished(saves, *missing[i].second, *missing[i].first);
        unfinished = i == 0 ? side : Formatted(_("%s and %s"), unfinished.c_str(), side.c_str());
    }
    WriteLineIfWritable(Line(
        signal, Formatted(_("%s written, but %s"), Named(state->picturePath, kPictureWords).c_str(),
                          unfinished.c_str())));
    ExitProcess(kNotWritten);
}

// Whether the picture is in place and a report or page still to come.
bool FinishingSides() {
    return picture::WasSaved(state->picturePath) &&
           !MissingSides([](const std::string& path) { return picture::WasSaved(path); }).empty();
}

void Watch() {
    for (;;) {
        const int signal = ::sigwaitinfo(&state->signals, nullptr);
        if (signal <= 0) {
            continue;  // EINTR
        }
        int none = 0;
        const bool first = state->arrived.compare_exchange_strong(none, signal);
        if (first && state->gentle.load()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(state->fd, &one, sizeof one);
        }
        // A run winding down, or finishing the files that go with a picture already in place,
        // is given a moment: the files it leaves then match one another.
        if (first && (state->gentle.load() || FinishingSides())) {
            const timespec grace{kGraceSeconds, 0};
            ::sigtimedwait(&state->signals, nullptr, &grace);
        }
        EndNow(state->arrived.load());
    }
}

}  // namespace

void TakeStopSignals(const std::string& outputPath, const SideOutputs& sides,
                     std::chrono::seconds deadline) {
    state = new StopState;
    sigemptyset(&state->signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
        sigaddset(&state->signals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &state->signals, nullptr);
    state->picturePath = outputPath;
    state->sides = sides;
    state->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread(Watch).detach();
    if (deadline.count() > 0) {
        itimerval timer{};
        timer.it_value.tv_sec = std::time_t(deadline.count());
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
}

void SetGentleStop(bool gentle) {
    state->gentle = gentle;
}

int StopSignalFd() {
    return state->fd;
}

int ArrivedStopSignal() {
    return state->arrived.load();
}

int ReportStop() {
    const int signal = state->arrived.load();
    std::fputs(Line(signal, Formatted(_("%s not written"),
                                      Named(state->picturePath, kPictureWords).c_str()))
                   .c_str(),
               stderr);
    return StatusFor(signal);
}

}  // namespace cli
