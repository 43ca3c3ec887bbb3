// A stop or the deadline once the picture is in place: the report and page get a moment to be
// finished, and whatever could not be is named, with exit status 1; the message never says the
// picture was not written when it was. Output cut short in a pipe is called so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/picture/test_pictures.h"
#include "tests/support/test_forum.h"

namespace cli {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using picture::testing::ReadBytes;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::StartCollage;
using testing::WaitForExit;

const std::vector<std::uint8_t> kOld{'o', 'l', 'd'};

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Waits until the file at `path` is no longer `old`; false when that takes 20 s.
bool Replaced(const fs::path& path, const std::vector<std::uint8_t>& old) {
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (ReadBytes(path) == old) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What a writer puts into the FIFO at `path` until it closes it, as its reader; gives up after
// 10 s, so that a writer that never comes does not hold the test.
std::string ReadFifo(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string text;
    bool begun = false;
    char chunk[4096];
    for (const auto giveUp = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < giveUp;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, std::size_t(got));
            begun = true;
        } else if (got == 0 && begun) {
            break;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    ::close(fd);
    return text;
}

// A pipe whose reading end nobody reads; gives {read end, write end}.
std::pair<int, int> UnreadPipe() {
    int fds[2] = {-1, -1};
    ::pipe2(fds, O_CLOEXEC);
    return {fds[0], fds[1]};
}

class StopAfterPictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(pictures_.path() / "a.jpg", SolidJpeg(20, 20, {200, 0, 0}));
        WriteBytes(output_, kOld);
        WriteBytes(page_, kOld);
        ASSERT_EQ(::mkfifo(report_.c_str(), 0600), 0);
    }

    // Starts a run with stderr in a file; the report goes into the FIFO nobody reads yet.
    pid_t Start(std::vector<std::string> args, const std::vector<std::string>& environment = {},
                int stdoutFd = -1) {
        args.insert(args.end(), {"--quiet", "--output", output_.string()});
        const int errorsFd =
            ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = StartCollage(args, stdoutFd, errorsFd, environment);
        ::close(errorsFd);
        return pid;
    }

    std::vector<std::string> FromDir() const {
        return {"--from-dir",  pictures_.path().string(), "--report", report_.string(), "--html",
                page_.string()};
    }

    // No temporary file is left in the work folder.
    void ExpectNoTemporary() {
        for (const auto& entry : fs::directory_iterator(work_.path())) {
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        }
    }

    TempFolder pictures_, work_, logs_;
    const fs::path output_ = work_.path() / "group.bmp";
    const fs::path report_ = work_.path() / "report.fifo";
    const fs::path page_ = work_.path() / "group.html";
    const fs::path errors_ = logs_.path() / "errors";
};

// The report's reader never comes: after the moment it was given, the run ends with 1 and
// names both files it could not write, in either mode and for a signal as for the deadline.
TEST_F(StopAfterPictureTest, WhatCouldNotBeFinishedIsNamedWithStatusOne) {
    struct Case {
        const char* label;
        bool harvest;
        bool deadline;
    };
    const Case cases[] = {
        {"folder, SIGTERM", false, false},
        {"folder, deadline", false, true},
        {"harvest, deadline", true, true},
    };
    for (const Case& c : cases) {
        WriteBytes(output_, kOld);
        std::vector<std::string> args = FromDir();
        std::vector<std::string> environment;
        if (c.harvest) {
            args = {"--forum",  "合影",           "--pages", "1",           "--no-cache",
                    "--report", report_.string(), "--html",  page_.string()};
            environment = {"MOSARO_FORUM_HOST=" + mosaro_test::Forum().HostAndPort()};
        }
        if (c.deadline) {
            args.insert(args.end(), {"--deadline", "2"});
        }
        const pid_t pid = Start(args, environment);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(Replaced(output_, kOld)) << c.label;
        if (!c.deadline) {
            ::kill(pid, SIGTERM);
        }
        EXPECT_EQ(WaitForExit(pid, 20s), 1) << c.label;
        EXPECT_EQ(Text(ReadBytes(errors_)),
                  "mosaro-collage: " + std::string(c.deadline ? "the deadline passed" : "stopped") +
                      "; " + output_.string() + " written, but the report " + report_.string() +
                      " not written and the page " + page_.string() + " not written\n")
            << c.label;
        EXPECT_EQ(ReadBytes(output_)[0], 'B') << c.label;
        EXPECT_EQ(ReadBytes(page_), kOld) << c.label;
        ExpectNoTemporary();
    }
}

// A stop while the report waits for its reader: the reader comes within the moment given, so
// the report and page are finished, match the picture, and the run ends well.
TEST_F(StopAfterPictureTest, AStopLetsTheReportAndPageBeFinished) {
    const pid_t pid = Start(FromDir());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(Replaced(output_, kOld));
    ::kill(pid, SIGTERM);
    std::this_thread::sleep_for(200ms);
    const std::string report = ReadFifo(report_);
    EXPECT_EQ(WaitForExit(pid, 20s), 0);
    EXPECT_NE(report.find("\"file\":\"a.jpg\",\"outcome\":\"drawn\""), std::string::npos) << report;
    EXPECT_NE(Text(ReadBytes(page_)).find("<img src=\"group.bmp\""), std::string::npos);
    EXPECT_EQ(Text(ReadBytes(errors_)), "");
    ExpectNoTemporary();
}

// SIGTERM at random moments of a run with a report and a page, all regular files: whatever
// the moment, the three files match one another and the status, or the message names the odd
// one out. Never an exit 0 beside an earlier report or page, and never a crash while the
// process ends.
TEST_F(StopAfterPictureTest, RandomStopsLeaveMatchingFilesOrSaySo) {
    const fs::path report = work_.path() / "r.jsonl";
    std::vector<std::string> args = {
        "--from-dir", pictures_.path().string(), "--size", "300",
        "--report",   report.string(),           "--html", page_.string()};
    // The run's own length, for the moments to fall within.
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForExit(Start(args), 20s), 0);
    const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
        (std::chrono::steady_clock::now() - begun) * 1.2);
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    for (int run = 0; run < 40; ++run) {
        for (const fs::path& file : {output_, report, page_}) {
            WriteBytes(file, kOld);
        }
        const pid_t pid = Start(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % length.count()));
        ::kill(pid, SIGTERM);
        const int status = WaitForExit(pid, 20s);
        const std::string said = Text(ReadBytes(errors_));
        const bool picture = ReadBytes(output_) != kOld, reportNew = ReadBytes(report) != kOld,
                   pageNew = ReadBytes(page_) != kOld;
        const std::string label = "seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                                  ", status " + std::to_string(status) + ": " + said;
        if (status == 0) {
            EXPECT_TRUE(picture && reportNew && pageNew) << label;
            EXPECT_EQ(said, "") << label;
        } else if (status == 1) {
            EXPECT_TRUE(picture) << label;
            EXPECT_NE(said.find(output_.string() + " written, but "), std::string::npos) << label;
            EXPECT_EQ(said.find(report.string()) == std::string::npos, reportNew) << label;
            EXPECT_EQ(said.find(page_.string()) == std::string::npos, pageNew) << label;
        } else {
            // Stopped before the picture was in place; -1: before the signals were taken.
            EXPECT_TRUE(status == 128 + SIGTERM || status == -1) << label;
            EXPECT_FALSE(picture || reportNew || pageNew) << label;
        }
        ExpectNoTemporary();
    }
}

// The deadline while the report goes out on the standard output, a pipe read no further: the
// picture is in place, the report cut short, and the message says just that.
TEST_F(StopAfterPictureTest, AReportCutShortInAPipeIsCalledSo) {
    // More report lines than a pipe holds.
    for (int i = 0; i < 1500; ++i) {
        WriteBytes(pictures_.path() / ("f" + std::to_string(10000 + i)), {});
    }
    const auto [readEnd, writeEnd] = UnreadPipe();
    const pid_t pid = Start({"--from-dir", pictures_.path().string(), "--size", "1", "--report",
                             "-", "--deadline", "1"},
                            {}, writeEnd);
    ::close(writeEnd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 20s), 1);
    ::close(readEnd);
    EXPECT_NE(Text(ReadBytes(errors_))
                  .find("mosaro-collage: the deadline passed; " + output_.string() +
                        " written, but the report on the standard output cut short\n"),
              std::string::npos)
        << Text(ReadBytes(errors_));
    EXPECT_EQ(ReadBytes(output_)[0], 'B');
}

// The picture itself going out on the standard output, a pipe read no further: the deadline
// ends the run with 4, saying the picture was cut short rather than not written.
TEST_F(StopAfterPictureTest, APictureCutShortInAPipeIsCalledSo) {
    const auto [readEnd, writeEnd] = UnreadPipe();
    // 200 x 200: 120 KB, more than the pipe holds.
    const int errorsFd = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid =
        StartCollage({"--from-dir", pictures_.path().string(), "--size", "200", "--format", "bmp",
                      "--deadline", "1", "--quiet", "--output", "-"},
                     writeEnd, errorsFd);
    ::close(writeEnd);
    ::close(errorsFd);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid, 20s), 4);
    ::close(readEnd);
    EXPECT_EQ(Text(ReadBytes(errors_)),
              "mosaro-collage: the deadline passed; the picture on the standard output cut "
              "short\n");
}

}  // namespace
}  // namespace cli
