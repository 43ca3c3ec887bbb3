// SIGINT, SIGTERM and SIGHUP while mosaro-collage works: the earlier file survives, no temporary
// file is left, and the process ends with 128 + the signal, even with its output blocked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/picture/test_pictures.h"

namespace cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using picture::testing::ReadBytes;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;

const std::vector<std::uint8_t> kOld{'o', 'l', 'd'};

// mosaro-collage with `stderrFd` as its stderr.
pid_t Spawn(std::vector<std::string> args, int stderrFd) {
    args.insert(args.begin(), MOSARO_COLLAGE);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, -1 for an end by a signal, -2 when it did not end within `timeout`.
int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(2ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process is asleep writing into a pipe.
bool BlockedOnPipe(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where.ends_with("pipe_write");  // anon_pipe_write on newer kernels
}

class StopTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        WriteBytes(pictures_.path() / "a.jpg", SolidJpeg(20, 20, {200, 0, 0}));
        WriteBytes(output_, kOld);
    }

    TempFolder pictures_, work_;
    const fs::path output_ = work_.path() / "group.bmp";
};

// Nobody reads stderr and the pipe is full: the progress output blocks for ever, yet the signal
// ends the run at once.
TEST_P(StopTest, ASignalEndsTheRunWhileItsOutputIsBlocked) {
    const int signal = GetParam();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::vector<char> chunk(4096, 'x');
    while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
    }
    const int flags = ::fcntl(fds[1], F_GETFL);
    ::fcntl(fds[1], F_SETFL, flags & ~O_NONBLOCK);

    const pid_t pid =
        Spawn({"--from-dir", pictures_.path().string(), "--output", output_.string()}, fds[1]);
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!BlockedOnPipe(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(BlockedOnPipe(pid)) << "the run never wrote to its stderr";
    ::kill(pid, signal);
    EXPECT_EQ(WaitFor(pid, 10s), 128 + signal);
    ::close(fds[0]);
    EXPECT_EQ(ReadBytes(output_), kOld);
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"group.bmp"});
}

// A signal while the picture is being written abandons it; one after the rename changes
// nothing. Either way the name holds a whole file and no temporary file is left.
TEST_P(StopTest, ASignalDuringTheWriteLeavesAWholeFile) {
    const int signal = GetParam();
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // 10000 x 1000: 30 MB to write.
    const pid_t pid = Spawn(
        {"--from-dir", pictures_.path().string(), "--size", "1000", "--output", output_.string()},
        devNull);
    ::close(devNull);
    ASSERT_GT(pid, 0);
    // Caught as soon as its temporary file appears, then signalled.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : fs::directory_iterator(work_.path())) {
            if (entry.path().extension() == ".part") {
                ::kill(pid, SIGSTOP);
                caught = true;
            }
        }
    }
    ASSERT_TRUE(caught) << "no temporary file seen";
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    const int status = WaitFor(pid, 20s);
    const std::vector<std::uint8_t> file = ReadBytes(output_);
    if (status == 0) {
        EXPECT_EQ(file.size(), 54u + 30000u * 1000u) << "renamed before the signal";
    } else {
        EXPECT_EQ(status, 128 + signal);
        EXPECT_EQ(file, kOld);
    }
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"group.bmp"});
}

// The deadline ends a run that can go no further the same way, with 4: here its stderr is a
// full pipe nobody reads.
TEST_F(StopTest, ADeadlineEndsARunWhoseOutputIsBlocked) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    const std::vector<char> chunk(4096, 'x');
    while (::write(fds[1], chunk.data(), chunk.size()) > 0) {
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) & ~O_NONBLOCK);
    const pid_t pid = Spawn(
        {"--from-dir", pictures_.path().string(), "--deadline", "1s", "--output", output_.string()},
        fds[1]);
    ::close(fds[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitFor(pid, 20s), 4);
    ::close(fds[0]);
    EXPECT_EQ(ReadBytes(output_), kOld);
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"group.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace cli
