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
#include <thread>

#include "cli/exit_status.h"
#include "picture/write/save_file.h"

namespace cli {
namespace {

// How long a front end asked to stop gently may take before the process ends anyway; a stop of
// the harvest takes milliseconds unless its output is blocked.
constexpr std::time_t kGraceSeconds = 3;

struct StopState {
    sigset_t signals{};
    std::string stoppedLine;
    std::string deadlineLine;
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

const std::string& LineFor(int signal) {
    return signal == SIGALRM ? state->deadlineLine : state->stoppedLine;
}

[[noreturn]] void EndNow(int signal) {
    if (picture::AbandonSaves() == picture::SaveStage::Saved) {
        ExitProcess(0);
    }
    WriteLineIfWritable(LineFor(signal));
    ExitProcess(StatusFor(signal));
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
            const timespec grace{kGraceSeconds, 0};
            ::sigtimedwait(&state->signals, nullptr, &grace);
        }
        EndNow(state->arrived.load());
    }
}

}  // namespace

void TakeStopSignals(const std::string& outputPath, std::chrono::seconds deadline) {
    state = new StopState;
    sigemptyset(&state->signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) {
        sigaddset(&state->signals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &state->signals, nullptr);
    state->stoppedLine = "mosaro-collage: stopped; " + outputPath + " not written\n";
    state->deadlineLine = "mosaro-collage: the deadline passed; " + outputPath + " not written\n";
    state->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::thread(Watch).detach();
    if (deadline.count() > 0) {
        itimerval timer{};
        timer.it_value.tv_sec = std::time_t(deadline.count());
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }
}

void CancelDeadline() {
    const itimerval none{};
    ::setitimer(ITIMER_REAL, &none, nullptr);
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
    std::fputs(LineFor(signal).c_str(), stderr);
    return StatusFor(signal);
}

}  // namespace cli
