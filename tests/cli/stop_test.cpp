// SIGINT, SIGTERM and SIGHUP while mosaro-collage works: the earlier file survives, no temporary
// file is left, and the process ends with 128 + the signal, even with its output blocked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_collage.h"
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
pid_t Spawn(std::vector<std::string> args, int stderrFd,
            const std::vector<std::string>& environment = {}) {
    return testing::StartCollage(std::move(args), -1, stderrFd, environment);
}

int WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
    return testing::WaitForExit(pid, timeout);
}

// Where the process's main thread is asleep in the kernel.
std::string AsleepIn(pid_t pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where;
}

// Whether the process is asleep writing into a pipe.
bool BlockedOnPipe(pid_t pid) {
    return AsleepIn(pid).ends_with("pipe_write");  // anon_pipe_write on newer kernels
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

// Setting up the fonts can block for good: here fontconfig's configuration is a FIFO nobody
// writes. The deadline, and a signal, end the run all the same.
TEST_F(StopTest, AFontSetUpThatNeverEndsIsEndedByTheDeadlineOrASignal) {
    const fs::path configuration = work_.path() / "fonts.conf";
    ASSERT_EQ(::mkfifo(configuration.c_str(), 0600), 0);
    const std::vector<std::string> environment = {"FONTCONFIG_FILE=" + configuration.string()};
    for (const bool deadline : {true, false}) {
        const fs::path errors = work_.path() / "errors";
        const int errorsFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::string> args = {"--from-dir", pictures_.path().string(), "--names",
                                         "--output", output_.string()};
        if (deadline) {
            args.insert(args.end(), {"--deadline", "1"});
        }
        const pid_t pid = Spawn(args, errorsFd, environment);
        ::close(errorsFd);
        ASSERT_GT(pid, 0);
        if (!deadline) {
            const auto giveUp = std::chrono::steady_clock::now() + 10s;
            while (AsleepIn(pid) != "wait_for_partner" &&
                   std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(5ms);
            }
            EXPECT_EQ(AsleepIn(pid), "wait_for_partner") << "not waiting on the configuration";
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(WaitFor(pid, 10s), deadline ? 4 : 128 + SIGTERM);
        const std::vector<std::uint8_t> said = ReadBytes(errors);
        EXPECT_EQ(std::string(said.begin(), said.end()),
                  "mosaro-collage: " + std::string(deadline ? "the deadline passed" : "stopped") +
                      "; " + output_.string() + " not written\n");
        fs::remove(errors);
        EXPECT_EQ(ReadBytes(output_), kOld);
        EXPECT_EQ(work_.Entries(), (std::vector<std::string>{"fonts.conf", "group.bmp"}));
    }
}

// What a run killed outright (SIGKILL) leaves beside the picture, the next run of it removes.
TEST_F(StopTest, TheNextRunRemovesWhatAKilledRunLeft) {
    const std::vector<std::string> args = {
        "--from-dir", pictures_.path().string(), "--size", "1000", "--output", output_.string()};
    const pid_t pid = Spawn(args, -1);
    ASSERT_GT(pid, 0);
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    bool caught = false;
    while (!caught && std::chrono::steady_clock::now() < giveUp) {
        for (const auto& entry : fs::directory_iterator(work_.path())) {
            caught = caught || entry.path().extension() == ".part";
        }
    }
    ::kill(pid, SIGKILL);
    WaitFor(pid, 10s);
    ASSERT_TRUE(caught) << "no temporary file seen";
    if (work_.Entries().size() == 1) {
        GTEST_SKIP() << "the run ended before the kill";
    }

    EXPECT_EQ(WaitFor(Spawn(args, -1), 20s), 0);
    EXPECT_EQ(ReadBytes(output_).size(), 54u + 30000u * 1000u);
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"group.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Signals, StopTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace cli
