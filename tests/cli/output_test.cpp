// What --output names when it is not a plain new file: a read-only file, a FIFO, a device, the
// standard output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/picture/test_pictures.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using picture::testing::ReadBytes;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::Outcome;
using testing::RunCollage;

// One avatar, ten to a row of 10 pixels: a 100 x 10 picture of 54 + 300 x 10 bytes.
constexpr std::size_t kPictureBytes = 54 + 300 * 10;

class OutputTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(pictures_.path() / "a.jpg", SolidJpeg(20, 20, {9, 9, 9})); }

    Outcome Run(const std::string& output, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {
            "--from-dir", pictures_.path().string(), "--size", "10", "--format", "bmp", "--output",
            output};
        args.insert(args.end(), more.begin(), more.end());
        return RunCollage(work_, args);
    }

    TempFolder pictures_, work_;
};

TEST_F(OutputTest, AReadOnlyFileIsReplacedOnlyWithForce) {
    const fs::path output = work_.path() / "group.bmp";
    const std::vector<std::uint8_t> before{'o', 'l', 'd'};
    WriteBytes(output, before);
    ::chmod(output.c_str(), 0444);

    const Outcome refused = Run(output.string());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(output.string() + ": it is read-only (--force replaces it)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadBytes(output), before);

    const Outcome forced = Run(output.string(), {"--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(ReadBytes(output).size(), kPictureBytes);
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"group.bmp"});
}

TEST_F(OutputTest, AFifoIsWrittenInPlace) {
    const fs::path fifo = work_.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto received = std::async(std::launch::async, [&] { return ReadBytes(fifo); });
    const Outcome run = Run(fifo.string());
    // Had the run never opened the FIFO, this lets the reader go.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bytes = received.get();
    ASSERT_EQ(bytes.size(), kPictureBytes);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"pipe"});
}

// Runs `child` in a forked process with a /dev of its own (a private mount namespace holding a
// tmpfs with just null and full), so that the machine's devices are never at stake. Gives the
// child's result, or 77 when the namespace cannot be had here.
int WithPrivateDev(const std::function<int()>& child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/dev", "tmpfs", 0, "size=4m,mode=755") != 0 ||
            ::mknod("/dev/null", S_IFCHR | 0666, makedev(1, 3)) != 0 ||
            ::mknod("/dev/full", S_IFCHR | 0666, makedev(1, 7)) != 0) {
            ::_exit(77);
        }
        ::_exit(child());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool IsCharacterDevice(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

TEST_F(OutputTest, DevicesAreWrittenInPlace) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a private /dev needs root (mount namespaces and mknod)";
    }
    // Each step is a bit of the result: 0 when all went as it should.
    const int result = WithPrivateDev([&] {
        int failures = 0;
        const Outcome null = Run("/dev/null");
        failures |= null.status == 0 ? 0 : 1;
        failures |= IsCharacterDevice("/dev/null") ? 0 : 2;
        const Outcome full = Run("/dev/full");
        failures |= full.status == 1 ? 0 : 4;
        failures |=
            full.err.find("/dev/full: No space left on device") != std::string::npos ? 0 : 8;
        failures |= IsCharacterDevice("/dev/full") ? 0 : 16;
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/dev")) {
            ++entries;
        }
        failures |= entries == 2 ? 0 : 64;  // no temporary file left beside the devices
        return failures;
    });
    if (result == 77) {
        GTEST_SKIP() << "no private mount namespace here (unshare or mount refused)";
    }
    EXPECT_EQ(result, 0) << "1, 2: /dev/null not written or replaced; 4, 8: /dev/full did not "
                            "fail with ENOSPC; 16: /dev/full replaced; 64: files left in /dev";
}

// "-" is the standard output, written from where it stands as any program's output is: what
// came before stays, and nothing is made or renamed beside it.
TEST_F(OutputTest, ADashWritesIntoTheStandardOutput) {
    const fs::path log = work_.path() / "log";
    WriteBytes(log, {'h', 'i', '\n'});
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(log.c_str(), O_WRONLY | O_APPEND), STDOUT_FILENO);
        ::execl(MOSARO_COLLAGE, MOSARO_COLLAGE, "--from-dir", pictures_.path().c_str(), "--size",
                "10", "--format", "bmp", "--output", "-", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::vector<std::uint8_t> bytes = ReadBytes(log);
    ASSERT_EQ(bytes.size(), 3 + kPictureBytes);
    EXPECT_EQ(bytes[3], 'B');
    EXPECT_EQ(work_.Entries(), std::vector<std::string>{"log"});
}

}  // namespace
}  // namespace cli
