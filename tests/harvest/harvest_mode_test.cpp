// mosaro-collage --forum, run as the user runs it: a child process against the sample forum.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/harvest/forum_fixture.h"
#include "tests/support/test_forum.h"
#include "web/url_coding.h"

extern char** environ;

namespace harvest_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// mosaro-collage with stderr read through a pipe, or a terminal, and MOSARO_FORUM_HOST set for
// it alone.
class CollageProcess {
  public:
    enum class Output { Pipe, Terminal };

    CollageProcess(const std::vector<std::string>& args, const std::string& forumHost,
                   Output kind = Output::Pipe) {
        int fds[2];
        if (kind == Output::Pipe ? ::pipe2(fds, O_CLOEXEC) != 0
                                 : ::openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) {
            return;
        }
        readEnd_ = fds[0];
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!std::string_view(*entry).starts_with("MOSARO_FORUM_HOST=")) {
                env.emplace_back(*entry);
            }
        }
        env.push_back("MOSARO_FORUM_HOST=" + forumHost);
        std::vector<std::string> argv = {MOSARO_COLLAGE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                          Pointers(env).data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~CollageProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (readEnd_ >= 0) {
            ::close(readEnd_);
        }
    }

    bool Started() const { return pid_ > 0; }
    const std::string& Stderr() const { return stderr_; }

    // Reads stderr until it holds `text`; false when the child closed it first or time ran out.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (stderr_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    void Interrupt() { ::kill(pid_, SIGINT); }

    // The exit status once the child has ended (reading the rest of stderr), -1 when it ended
    // by a signal or did not end in time.
    int Wait(std::chrono::milliseconds timeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadSome(deadline)) {
        }
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(5000);
        }
        return -1;
    }

  private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{readEnd_, POLLIN, 0};
        if (left <= 0ms || ::poll(&fd, 1, int(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        stderr_.append(buffer, std::size_t(got));
        return true;
    }

    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string stderr_;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

class HarvestModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forum_.ClearCanned();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::path(::testing::TempDir()) /
                  ("harvest_mode_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void Can(const std::string& target, const std::string& body) {
        sample_forum::CannedResponse response;
        response.body = body;
        forum_.SetCanned(target, response);
    }

    sample_forum::SampleForum& forum_ = mosaro_test::Forum();
    fs::path folder_;
};

constexpr Rgb kWhite{255, 255, 255};
constexpr int kCell = 11;  // 2 x 11 x 3 = 66 bytes: each row is filled up to 68
constexpr int kPerRow = 2;

struct PictureCase {
    const char* label;
    std::vector<std::optional<Rgb>> avatars;  // per member; nullopt: a panel without the marker
    std::string missingNote;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.label;
}

class HarvestModePictureTest : public HarvestModeTest,
                               public ::testing::WithParamInterface<PictureCase> {};

TEST_P(HarvestModePictureTest, WritesThePreviewsPictureCellByCell) {
    const PictureCase& c = GetParam();
    // The name arrives in UTF-8 and must be asked for in GBK.
    const std::string forumGbk = Gbk("合影吧");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.avatars.size(); ++i) {
        const std::string name = "member" + std::to_string(i + 1);
        names.push_back(name);
        if (c.avatars[i]) {
            const std::string avatar = "/avatar/" + name + ".bmp";
            Can("/i/data/panel?un=" + name, PanelPage(mosaro_test::ForumUrl() + avatar));
            Can(avatar, SolidBmp(5, 5, *c.avatars[i]));
        } else {
            Can("/i/data/panel?un=" + name, "<div>no picture</div>");
        }
    }
    Can("/f/like/furank?kw=" + web::PercentEncode(forumGbk) + "&pn=1", RankingPage(names));
    const fs::path output = folder_ / "group.bmp";

    CollageProcess child({"--forum", "合影吧", "--pages", "1", "--per-row", std::to_string(kPerRow),
                          "--size", std::to_string(kCell), "--output", output.string()},
                         forum_.HostAndPort());
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_NE(child.Stderr().find(c.missingNote), std::string::npos) << child.Stderr();

    const int rows = int(c.avatars.size() + kPerRow - 1) / kPerRow;
    const int width = kPerRow * kCell, height = rows * kCell;
    const int stride = (width * 3 + 3) & ~3;
    const std::string file = ReadFile(output);
    ASSERT_EQ(file.size(), std::size_t(54 + stride * height));
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 18), std::uint32_t(width));
    EXPECT_EQ(Le32(file, 22), std::uint32_t(height));
    EXPECT_EQ(Le32(file, 26), 1u | (24u << 16));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t cell = std::size_t(y / kCell * kPerRow + x / kCell);
            const Rgb want = cell < c.avatars.size() && c.avatars[cell] ? *c.avatars[cell] : kWhite;
            const std::size_t at = 54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
            const Rgb got{static_cast<std::uint8_t>(file[at + 2]),
                          static_cast<std::uint8_t>(file[at + 1]),
                          static_cast<std::uint8_t>(file[at])};
            ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    HarvestMode, HarvestModePictureTest,
    ::testing::Values(PictureCase{"SecondMissing",
                                  {Rgb{200, 30, 40}, std::nullopt, Rgb{10, 20, 250}},
                                  "1 of 3 avatars missing"},
                      PictureCase{
                          "AllMissing", {std::nullopt, std::nullopt}, "2 of 2 avatars missing"}),
    [](const auto& info) { return std::string(info.param.label); });

// A forum can put any byte into a name through its percent coding; the status shown must not carry
// an escape sequence to the terminal. On a terminal the texts follow a bar redrawn in place.
TEST_F(HarvestModeTest, ShowsTheProgressTextsWithoutControlCharacters) {
    Can("/f/like/furank?kw=%74%74%79&pn=1", RankingPage({"%1B%5D0;owned%07bob"}));
    for (const auto kind : {CollageProcess::Output::Pipe, CollageProcess::Output::Terminal}) {
        CollageProcess child(
            {"--forum", "tty", "--pages", "1", "--output", (folder_ / "tty.bmp").string()},
            forum_.HostAndPort(), kind);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Wait(), 0) << child.Stderr();
        EXPECT_NE(child.Stderr().find("正在提取?]0;owned?bob的头像   1-1"), std::string::npos)
            << child.Stderr();
        EXPECT_EQ(child.Stderr().find("\x07"), std::string::npos);
        EXPECT_EQ(child.Stderr().find("\x1b]"), std::string::npos);
        const bool bar = child.Stderr().find("\r\x1b[K[") != std::string::npos;
        EXPECT_EQ(bar, kind == CollageProcess::Output::Terminal) << child.Stderr();
    }
}

TEST_F(HarvestModeTest, CtrlCStopsTheRunAndWritesNothing) {
    sample_forum::SampleForum hanging({.rtt = 1h});
    ASSERT_NE(hanging.Start(), 0);
    const fs::path output = folder_ / "never.bmp";

    CollageProcess child({"--forum", "IE", "--pages", "3", "--output", output.string()},
                         hanging.HostAndPort());
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.WaitForStderr("正在提取第1页会员ID")) << child.Stderr();
    child.Interrupt();

    EXPECT_EQ(child.Wait(), 130) << child.Stderr();
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace harvest_test
