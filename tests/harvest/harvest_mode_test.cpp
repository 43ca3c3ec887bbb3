// mosaro-collage --forum, run as the user runs it: a child process against the sample forum.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/terminal_columns.h"
#include "tests/harvest/forum_fixture.h"
#include "tests/picture/test_pictures.h"
#include "tests/support/test_forum.h"
#include "web/url_coding.h"

// The test's own environment; the constructor copies it into the child's, minus the variables it
// sets itself.
extern char** environ;

namespace harvest_test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// mosaro-collage with stderr read through a pipe, or a terminal, and MOSARO_FORUM_HOST set for
// it alone.
class CollageProcess {
  public:
    // Pipe gives the child a plain pipe as stderr, so it sees no terminal. Terminal gives it the
    // slave side of a pseudo-terminal sized to `columns`, which is what makes it draw the bar that
    // is redrawn in place.
    enum class Output { Pipe, Terminal };

    // `cacheHome` becomes XDG_CACHE_HOME, so that no test touches the user's cache; stdout goes
    // to the file `stdoutPath`. `columns`: the terminal's width; the default leaves room for the
    // whole status. `locale` becomes LANG, the only locale variable the child sees: its messages
    // are English by default whatever the machine's locale.
    CollageProcess(const std::vector<std::string>& args, const std::string& forumHost,
                   const std::string& cacheHome, Output kind = Output::Pipe,
                   const std::string& stdoutPath = "/dev/null", int columns = 200,
                   const std::string& locale = "C") {
        // In both kinds, fds[0] is the end the test reads (the pipe's read end or the pty master),
        // and fds[1] is the end handed to the child as its stderr.
        int fds[2];
        // Only openpty reads this: the width is what the child sees as its terminal's columns, and
        // the row count is fixed at 24.
        winsize wide{};
        wide.ws_col = static_cast<unsigned short>(columns);
        wide.ws_row = 24;
        // If neither a pipe nor a pty can be made, the constructor returns with pid_ and readEnd_
        // still at -1. Started() is then false and the destructor does nothing. The pipe's
        // close-on-exec flag does not reach the child's stderr, because the dup2 action gives the
        // child a copy without it.
        if (kind == Output::Pipe ? ::pipe2(fds, O_CLOEXEC) != 0
                                 : ::openpty(&fds[0], &fds[1], nullptr, nullptr, &wide) != 0) {
            return;
        }
        readEnd_ = fds[0];
        std::vector<std::string> env;
        // Keeps every variable whose name is not in kOwnVariables. Each listed prefix ends in '=',
        // so "LANG=" does not also drop LANGUAGE; that one is listed on its own.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable(*entry);
            if (std::none_of(std::begin(kOwnVariables), std::end(kOwnVariables),
                             [&](std::string_view name) { return variable.starts_with(name); })) {
                env.emplace_back(*entry);
            }
        }
        // These are added after the filtering, so each of them appears exactly once, and the
        // parent's values never reach the child.
        env.push_back("MOSARO_FORUM_HOST=" + forumHost);
        env.push_back("XDG_CACHE_HOME=" + cacheHome);
        env.push_back("LANG=" + locale);
        // argv[0] is the built binary's path from the MOSARO_COLLAGE_PATH definition. posix_spawn
        // takes it as a path and does no PATH search.
        std::vector<std::string> argv = {MOSARO_COLLAGE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());

        // The actions run in the child in this order. Stderr becomes fds[1], both original
        // descriptors close, and stdout is opened on stdoutPath, truncating any file already
        // there.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The two temporary pointer vectors live until the end of this full expression, so the
        // char* arrays stay valid for the whole spawn. posix_spawn returns an error number instead
        // of setting errno; when it fails, pid_ is reset so that Started() reports it.
        if (::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(),
                          Pointers(env).data()) != 0) {
            pid_ = -1;
        }
        // After this, the parent closes its copy of the child's end. Reads on the other end can
        // then end (end-of-file on a pipe, an error on a pty master) once the child's copy closes.
        // Without that close, ReadSome would always wait out the deadline.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    // Kills and reaps a child that is still running. Once Wait has seen the exit, pid_ is -1, so
    // no signal is sent to a process id the system may have reused.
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
    // Holds only the bytes read so far; call Wait or WaitForStderr before checking it.
    const std::string& Stderr() const { return stderr_; }

    // Reads stderr until it holds `text`; false when the child closed it first or time ran out.
    bool WaitForStderr(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        // One deadline covers all the reads, so many small reads together cannot exceed `timeout`.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (stderr_.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Sends SIGINT, as Ctrl-C would on a terminal; the caller checks Started() first.
    void Interrupt() { ::kill(pid_, SIGINT); }

    // The exit status once the child has ended (reading the rest of stderr), -1 when it ended
    // by a signal or did not end in time.
    int Wait(std::chrono::milliseconds timeout = 20s) {
        // Stderr is drained until end-of-file or the deadline before reaping. Otherwise a child
        // writing more than the pipe holds would block and never exit.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (ReadSome(deadline)) {
        }
        int status = 0;
        // Then waitpid is polled without blocking, every 5 ms, against the same deadline. This
        // catches a child that has closed stderr but has not yet exited.
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A child ended by a signal gives -1, so a test expecting a given exit code cannot
                // pass on a crash. Clearing pid_ keeps the destructor from signalling again.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(5000);
        }
        // On time-out, pid_ stays set, so the destructor kills and reaps the child.
        return -1;
    }

  private:
    // Prefixes of "NAME=" entries. The locale variables are dropped so that LANG alone decides the
    // child's messages.
    static constexpr std::string_view kOwnVariables[] = {
        "MOSARO_FORUM_HOST=", "XDG_CACHE_HOME=", "LANG=", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
    // Builds the null-terminated char* array that posix_spawn wants, pointing into the strings'
    // own buffers. `strings` must outlive the array and stay unchanged. It is taken by non-const
    // reference because only then does data() give char*.
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    // Returns false when the deadline has passed, when poll times out or fails, or when read gives
    // 0 or -1. Those last two are end-of-file on a pipe, or the error a pty master reports once
    // the slave side is closed.
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{readEnd_, POLLIN, 0};
        // `left` is in milliseconds, so even the five-minute wait used below (300000 ms) fits
        // poll's int timeout.
        if (left <= 0ms || ::poll(&fd, 1, int(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(readEnd_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        // Bytes are appended as they come, so a multi-byte character may be split across two
        // reads; checks look only at the whole buffer.
        stderr_.append(buffer, std::size_t(got));
        return true;
    }

    pid_t pid_ = -1;
    int readEnd_ = -1;
    std::string stderr_;
};

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian: the fourth byte is shifted in first and the first byte ends lowest. For example,
// the bytes 36 00 00 00 give 54.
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
        // The sample forum is shared by every test in the process, so canned answers left by an
        // earlier test are dropped first.
        forum_.ClearCanned();
        // A parameterised test's name holds a slash ("Name/3"): the folder takes one name, so
        // that the tear-down removes all of it.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id in the name keeps separate test processes running the same test apart.
        // The folder is removed before it is created, in case an earlier run ended without its
        // tear-down.
        folder_ = fs::path(::testing::TempDir()) /
                  ("harvest_mode_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Only the body is set; status and headers keep CannedResponse's defaults.
    void Can(const std::string& target, const std::string& body) {
        sample_forum::CannedResponse response;
        response.body = body;
        forum_.SetCanned(target, response);
    }

    // mosaro-collage against the shared forum, or `host`, with its cache inside the test's folder.
    CollageProcess Run(const std::vector<std::string>& args,
                       CollageProcess::Output kind = CollageProcess::Output::Pipe) {
        // Both overloads return a prvalue, which the language constructs in place. The one
        // CollageProcess that the caller holds therefore owns the child and the descriptor.
        return Run(args, forum_.HostAndPort(), kind);
    }
    CollageProcess Run(const std::vector<std::string>& args, const std::string& host,
                       CollageProcess::Output kind = CollageProcess::Output::Pipe) {
        // Stdout goes to /dev/null, with 200 columns and the C locale, by CollageProcess's
        // defaults.
        return CollageProcess(args, host, (folder_ / "xdg-cache").string(), kind);
    }

    // The targets the shared forum received since the last call.
    std::vector<std::string> Requests() {
        // Drains the forum's log. Calling it just before a run discards earlier traffic, so the
        // next call sees only that run's requests.
        std::vector<std::string> targets;
        for (const auto& request : forum_.TakeRequests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    // A reference to the process-wide forum, which SetUp clears for each test.
    sample_forum::SampleForum& forum_ = mosaro_test::Forum();
    fs::path folder_;
};

// The search resumes one byte after each match, so overlapping matches count: "aaa" holds "aa"
// twice.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Counts the targets that begin with "/avatar/"; panel and ranking requests are not counted.
std::size_t CountAvatarRequests(const std::vector<std::string>& targets) {
    return std::size_t(std::count_if(targets.begin(), targets.end(), [](const std::string& t) {
        return t.starts_with("/avatar/");
    }));
}

// The colour expected in a cell that has no avatar and in any cell past the last member.
constexpr Rgb kWhite{255, 255, 255};
constexpr int kCell = 11;  // 2 x 11 x 3 = 66 bytes: each row is filled up to 68
// Passed as --per-row and used again to work out where each expected cell lies.
constexpr int kPerRow = 2;

// One member list for the picture test, plus the summary text that stderr must contain.
struct PictureCase {
    const char* label;
    std::vector<std::optional<Rgb>> avatars;  // per member; nullopt: a panel without the marker
    std::string missingNote;
};

// GoogleTest prints a parameter through this overload, so a failure names the case by its label.
void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.label;
}

class HarvestModePictureTest : public HarvestModeTest,
                               public ::testing::WithParamInterface<PictureCase> {};

TEST_P(HarvestModePictureTest, WritesThePreviewsPictureCellByCell) {
    const PictureCase& c = GetParam();
    // The name arrives in UTF-8 and must be asked for in GBK.
    const std::string forumGbk = Gbk("合影吧");
    // Members are named member1, member2, … in ranking order. A member with a colour gets a panel
    // pointing at its own avatar address, served as a 5 x 5 BMP of that colour.
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.avatars.size(); ++i) {
        const std::string name = "member" + std::to_string(i + 1);
        names.push_back(name);
        if (c.avatars[i]) {
            const std::string avatar = "/avatar/" + name + ".bmp";
            // The panel's avatar address is absolute and points at the same sample forum, so the
            // child fetches the avatar from there.
            Can("/i/data/panel?un=" + name, PanelPage(mosaro_test::ForumUrl() + avatar));
            Can(avatar, SolidBmp(5, 5, *c.avatars[i]));
        } else {
            // A panel with no avatar marker is what the summary counts as "no avatar on the
            // panel".
            Can("/i/data/panel?un=" + name, "<div>no picture</div>");
        }
    }
    // The ranking page is canned under the percent coding of the GBK bytes. A child that asked
    // with the UTF-8 bytes would miss this answer.
    Can("/f/like/furank?kw=" + web::PercentEncode(forumGbk) + "&pn=1", RankingPage(names));
    const fs::path output = folder_ / "group.bmp";

    // --size makes each cell 11 pixels square, so a 5 x 5 avatar must fill all 121 pixels of its
    // cell in its one colour.
    CollageProcess child =
        Run({"--forum", "合影吧", "--pages", "1", "--per-row", std::to_string(kPerRow), "--size",
             std::to_string(kCell), "--output", output.string()});
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    EXPECT_NE(child.Stderr().find(c.missingNote), std::string::npos) << child.Stderr();

    // Rows are rounded up: 3 members at 2 to a row give (3 + 1) / 2 = 2 rows, and 2 members give 1
    // row.
    const int rows = int(c.avatars.size() + kPerRow - 1) / kPerRow;
    const int width = kPerRow * kCell, height = rows * kCell;
    // Each BMP row is padded to a multiple of 4 bytes: 22 pixels × 3 = 66 bytes, padded to 68.
    const int stride = (width * 3 + 3) & ~3;
    const std::string file = ReadFile(output);
    // A 54-byte header (14 bytes for the file, 40 for the info block) comes before the pixels. For
    // SecondMissing the file is 54 + 68 × 22 = 1550 bytes; for AllMissing it is 54 + 68 × 11 =
    // 802.
    ASSERT_EQ(file.size(), std::size_t(54 + stride * height));
    EXPECT_EQ(file.substr(0, 2), "BM");
    // In BMP the file size sits at offset 2, the pixel offset at 10, the width at 18 and the
    // height at 22. At 26, one plane is in the low 16 bits and 24 bits per pixel in the high 16.
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 18), std::uint32_t(width));
    EXPECT_EQ(Le32(file, 22), std::uint32_t(height));
    EXPECT_EQ(Le32(file, 26), 1u | (24u << 16));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Cell index = (row y / kCell) × kPerRow + column x / kCell. For example, pixel (15,
            // 12) lies in cell 1 × 2 + 1 = 3, which for three members is past the last one and
            // must be white.
            const std::size_t cell = std::size_t(y / kCell * kPerRow + x / kCell);
            const Rgb want = cell < c.avatars.size() && c.avatars[cell] ? *c.avatars[cell] : kWhite;
            // A positive height means rows are stored bottom-up, so picture row y lies at file row
            // height − 1 − y. Each pixel is stored blue, green, red, which is why the bytes are
            // read in reverse.
            const std::size_t at = 54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
            const Rgb got{static_cast<std::uint8_t>(file[at + 2]),
                          static_cast<std::uint8_t>(file[at + 1]),
                          static_cast<std::uint8_t>(file[at])};
            // The ASSERT stops at the first wrong pixel instead of reporting every pixel of a
            // wrong cell.
            ASSERT_EQ(got, want) << "pixel " << x << "," << y;
        }
    }
}

// Each instance is named by its label, so test names read
// HarvestMode/HarvestModePictureTest.WritesThePreviewsPictureCellByCell/SecondMissing and so on.
INSTANTIATE_TEST_SUITE_P(
    HarvestMode, HarvestModePictureTest,
    ::testing::Values(PictureCase{"SecondMissing",
                                  {Rgb{200, 30, 40}, std::nullopt, Rgb{10, 20, 250}},
                                  "mosaro-collage: 3 members, 2 avatars drawn (0 from the "
                                  "cache); missing: 1 no avatar on the panel\n"},
                      PictureCase{"AllMissing",
                                  {std::nullopt, std::nullopt},
                                  "mosaro-collage: 2 members, 0 avatars drawn (0 from the cache); "
                                  "missing: 2 no avatar on the panel\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A forum can put any byte into a name through its percent coding; the status shown must not carry
// an escape sequence to the terminal. On a terminal the texts follow a bar redrawn in place.
TEST_F(HarvestModeTest, ShowsTheProgressTextsWithoutControlCharacters) {
    // The single member's percent-coded name holds the control bytes the checks below look for.
    // The expected status shows each of them replaced by '?'.
    Can("/f/like/furank?kw=%74%74%79&pn=1", RankingPage({"%1B%5D0;owned%07bob"}));
    // Both outputs are checked: the cleaning must hold in plain status lines and in bar frames
    // alike.
    for (const auto kind : {CollageProcess::Output::Pipe, CollageProcess::Output::Terminal}) {
        CollageProcess child = Run(
            {"--forum", "tty", "--pages", "1", "--output", (folder_ / "tty.bmp").string()}, kind);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Wait(), 0) << child.Stderr();
        EXPECT_NE(child.Stderr().find("fetching the avatar of ?]0;owned?bob   1-1"),
                  std::string::npos)
            << child.Stderr();
        // No bell or escape from the name may reach stderr, in any form.
        EXPECT_EQ(child.Stderr().find("\x07"), std::string::npos);
        EXPECT_EQ(child.Stderr().find("\x1b]"), std::string::npos);
        // A carriage return, then erase-to-end-of-line, then the bar's opening bracket. This
        // begins each redrawn frame, and it must appear on a terminal and only there.
        const bool bar = child.Stderr().find("\r\x1b[K[") != std::string::npos;
        EXPECT_EQ(bar, kind == CollageProcess::Output::Terminal) << child.Stderr();
    }
}

// Too many members for the tallest picture: refused once the ranking is read, before a single
// panel or avatar is asked for.
TEST_F(HarvestModeTest, ATooTallPictureIsRefusedBeforeAnyAvatarIsFetched) {
    // Three members, one to a row, at --size 16314 make 3 × 16314 = 48942 rows of pixels, above
    // 32627. Even two rows (32628) are too many, so one row fits. Since 32627 / 3 rounds down to
    // 10875, that is the largest size that fits three rows.
    Can("/f/like/furank?kw=%74%61%6C%6C&pn=1", RankingPage({"ann", "bob", "cid"}));
    // Empties the forum's log, so the check after the run sees only this child's requests.
    Requests();
    const fs::path output = folder_ / "tall.bmp";
    CollageProcess child = Run({"--forum", "tall", "--pages", "1", "--per-row", "1", "--size",
                                "16314", "--output", output.string()});
    ASSERT_TRUE(child.Started());
    // Exit status 2 for this refusal; the summary of a finished run never appears.
    EXPECT_EQ(child.Wait(), 2) << child.Stderr();
    EXPECT_NE(
        child.Stderr().find("3 avatars, 1 to a row, make 3 rows of 16314 pixels: a picture "
                            "48942 pixels tall, more than the 32627 a picture can have. 1 "
                            "row fits: use a smaller --size (10875 or less); nothing fetched"),
        std::string::npos)
        << child.Stderr();
    // Only ranking pages may have been asked for: any panel or avatar request fails here.
    for (const std::string& target : Requests()) {
        EXPECT_TRUE(target.starts_with("/f/like/furank")) << target;
    }
    EXPECT_FALSE(fs::exists(output));
}

// The same for a WebP taller than the format holds, though a BMP of it would fit.
TEST_F(HarvestModeTest, AWebpTallerThanWebpHoldsIsRefusedBeforeAnyAvatarIsFetched) {
    // Three rows of 6000 give 6000 x 18000. That height is under the 32627 limit of the previous
    // test but above WebP's 16383, so the refusal can only come from the format. With no --format,
    // the format follows the output's .webp name.
    Can("/f/like/furank?kw=%74%61%6C%6C&pn=1", RankingPage({"ann", "bob", "cid"}));
    Requests();
    const fs::path output = folder_ / "tall.webp";
    CollageProcess child = Run({"--forum", "tall", "--pages", "1", "--per-row", "1", "--size",
                                "6000", "--output", output.string()});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 2) << child.Stderr();
    EXPECT_NE(child.Stderr().find("WebP holds at most 16383 pixels a side; the picture is 6000 x "
                                  "18000; nothing fetched"),
              std::string::npos)
        << child.Stderr();
    for (const std::string& target : Requests()) {
        EXPECT_TRUE(target.starts_with("/f/like/furank")) << target;
    }
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(HarvestModeTest, CtrlCStopsTheRunAndWritesNothing) {
    // A forum of its own, so the delay does not slow the shared forum's other tests.
    sample_forum::SampleForum hanging({.rtt = 1h});
    // The test goes on only if Start does not return 0.
    ASSERT_NE(hanging.Start(), 0);
    const fs::path output = folder_ / "never.bmp";

    CollageProcess child =
        Run({"--forum", "IE", "--pages", "3", "--output", output.string()}, hanging.HostAndPort());
    ASSERT_TRUE(child.Started());
    // Waiting for the first ranking status means SIGINT arrives while the ranking requests are in
    // flight, not before the child has begun.
    ASSERT_TRUE(child.WaitForStderr("ranking pages 0/3")) << child.Stderr();
    child.Interrupt();

    // The child must handle SIGINT and exit normally with 130; being killed by the signal would
    // make Wait return -1.
    EXPECT_EQ(child.Wait(), 130) << child.Stderr();
    EXPECT_FALSE(fs::exists(output));
}

// --deadline bounds a run that would go on for hours: a forum that never answers, or one that
// asks for a minute's wait before every one of ten retries of every panel. Stopped as Ctrl-C
// stops it, with 4, and nothing written.
TEST_F(HarvestModeTest, TheDeadlineEndsAnEndlessRunAndWritesNothing) {
    sample_forum::SampleForum hanging({.rtt = 1h});
    ASSERT_NE(hanging.Start(), 0);
    Can("/f/like/furank?kw=%73%6C%6F%77&pn=1", RankingPage({"ann", "bob"}));
    // On the shared forum, every panel answers 429 with Retry-After 60. Ten retries each would
    // wait for minutes, far past the 2-second deadline.
    for (const std::string name : {"ann", "bob"}) {
        forum_.SetCanned("/i/data/panel?un=" + name, {429, "", {{"Retry-After", "60"}}, ""});
    }
    const fs::path output = folder_ / "old.bmp";
    const fs::path report = folder_ / "old.jsonl";
    // The hanging forum never answers the ranking page. The shared forum answers it, but throttles
    // every panel. Either way the deadline must end the run.
    for (const std::string& host : {hanging.HostAndPort(), forum_.HostAndPort()}) {
        // Both files are refilled before each round, so the checks show that neither was replaced
        // or truncated in that round.
        std::ofstream(output) << "old";
        std::ofstream(report) << "old";
        CollageProcess child =
            Run({"--forum", "slow", "--pages", "1", "--retries", "10", "--deadline", "2s",
                 "--report", report.string(), "--output", output.string()},
                host);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 4) << child.Stderr();
        // The deadline message must be the last thing the child wrote.
        EXPECT_TRUE(child.Stderr().ends_with("mosaro-collage: the deadline passed; " +
                                             output.string() + " not written\n"))
            << child.Stderr();
        EXPECT_EQ(ReadFile(output), "old");
        EXPECT_EQ(ReadFile(report), "old");
    }
}

// Every member once, in member order, with what became of its avatar and where its cell lies.
TEST_F(HarvestModeTest, ReportsEveryMemberAsJsonLines) {
    // This one BMP is served for two members, so its length is the expected "bytes" of both drawn
    // lines.
    const std::string bmp = SolidBmp(4, 4, Rgb{1, 2, 3});
    // The first name is given percent-coded. The report keeps that form as forum_name and gives
    // the decoded text as name, as the expected first line shows.
    const std::vector<std::string> names = {"%D5%C5%C8%FD", "bob", "carol", "dave", "erin"};
    Can("/f/like/furank?kw=%72%65%70%6F%72%74&pn=1", RankingPage(names));
    Can("/i/data/panel?un=%D5%C5%C8%FD", PanelPage(mosaro_test::ForumUrl() + "/r/zhang.bmp"));
    Can("/r/zhang.bmp", bmp);
    Can("/i/data/panel?un=bob", "<div>no picture</div>");
    Can("/i/data/panel?un=carol", PanelPage(mosaro_test::ForumUrl() + "/r/carol.bmp"));
    Can("/r/carol.bmp", "<html>not a picture</html>");
    // Nothing listens on loopback port 1, so this avatar's download fails when connecting.
    Can("/i/data/panel?un=dave", PanelPage("http://127.0.0.1:1/r/dave.bmp"));
    // erin shares zhang's avatar address; her line must still report a drawn avatar of its own.
    Can("/i/data/panel?un=erin", PanelPage(mosaro_test::ForumUrl() + "/r/zhang.bmp"));
    const fs::path report = folder_ / "report.jsonl";

    CollageProcess child =
        Run({"--forum", "report", "--pages", "1", "--per-row", "3", "--retries", "0", "--no-cache",
             "--report", report.string(), "--output", (folder_ / "r.bmp").string()});
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    // Two drawn (zhang and erin), and three missing, each for a different reason.
    EXPECT_NE(child.Stderr().find("mosaro-collage: 5 members, 2 avatars drawn (0 from the cache); "
                                  "missing: 1 no avatar on the panel, 1 download failed, 1 not a "
                                  "picture\n"),
              std::string::npos)
        << child.Stderr();

    const std::string url = mosaro_test::ForumUrl();
    const std::string size = std::to_string(bmp.size());
    // The first three lines are matched exactly. With 3 to a row, each column moves the face box
    // 100 pixels right. carol's 26 bytes is the length of her canned body.
    const std::string expected =
        R"({"name":"张三","forum_name":"%D5%C5%C8%FD","avatar":")" + url +
        R"(/r/zhang.bmp","outcome":"drawn","from_cache":false,"http_status":200,"bytes":)" + size +
        R"(,"row":0,"column":0,"face":{"x":0,"y":0,"width":100,"height":100},"caption":null})"
        "\n"
        R"({"name":"bob","forum_name":"bob","avatar":"","outcome":"no_avatar","from_cache":false,)"
        R"("http_status":200,"bytes":0,"row":0,"column":1,)"
        R"("face":{"x":100,"y":0,"width":100,"height":100},"caption":null})"
        "\n"
        R"({"name":"carol","forum_name":"carol","avatar":")" +
        url +
        R"(/r/carol.bmp","outcome":"not_a_picture","from_cache":false,"http_status":200,)"
        R"("bytes":26,"row":0,"column":2,"face":{"x":200,"y":0,"width":100,"height":100},"caption":null})"
        "\n";
    const std::string file = ReadFile(report);
    ASSERT_TRUE(file.starts_with(expected)) << file;
    // dave's line runs from the end of the expected text to its newline. Only a prefix is
    // compared, because the "reason" text follows.
    const std::string dave =
        file.substr(expected.size(), file.find('\n', expected.size()) + 1 - expected.size());
    EXPECT_TRUE(dave.starts_with(
        R"({"name":"dave","forum_name":"dave","avatar":"http://127.0.0.1:1/r/dave.bmp",)"
        R"("outcome":"download_failed","from_cache":false,"http_status":0,"bytes":0,"row":1,)"
        R"("column":0,"face":{"x":0,"y":100,"width":100,"height":100},"caption":null,)"
        R"("failure":"cannot connect","failed_address":"http://127.0.0.1:1/r/dave.bmp",)"
        R"("reason":")"))
        << dave;
    // erin is fifth, so with 3 to a row her cell is row 1, column 1, 100 pixels in on each axis.
    EXPECT_TRUE(
        file.ends_with(R"("outcome":"drawn","from_cache":false,"http_status":200,"bytes":)" + size +
                       R"(,"row":1,"column":1,"face":{"x":100,"y":100,"width":100,)"
                       R"("height":100},"caption":null})"
                       "\n"))
        << file;
    // One line per member and nothing else: five newlines for five names.
    EXPECT_EQ(Count(file, "\n"), names.size());
}

struct UnreachableCase {
    const char* label;
    bool refused;  // else each ranking page answers `answer`
    sample_forum::CannedResponse answer;
    // The reason expected after the first page's address in the error.
    std::string message;
};

void PrintTo(const UnreachableCase& c, std::ostream* out) {
    *out << c.label;
}

class UnreachableForumTest : public HarvestModeTest,
                             public ::testing::WithParamInterface<UnreachableCase> {};

// Nothing is written, and the message names the address and why it failed.
TEST_P(UnreachableForumTest, ExitsThreeAndWritesNothing) {
    const UnreachableCase& c = GetParam();
    // Both ranking pages get the same answer. "SELF" in a header is replaced by that page's own
    // target, so each page redirects to itself.
    for (const std::string page : {"1", "2"}) {
        const std::string target = "/f/like/furank?kw=%49%45&pn=" + page;
        sample_forum::CannedResponse answer = c.answer;
        for (auto& [name, value] : answer.headers) {
            value = value == "SELF" ? target : value;
        }
        forum_.SetCanned(target, answer);
    }
    // For Refused, the child is pointed at loopback port 1; otherwise at the shared forum. Either
    // way the expected message carries that host.
    const std::string host = c.refused ? "127.0.0.1:1" : forum_.HostAndPort();
    // An old picture that a failed run must leave as it is.
    std::ofstream(folder_ / "old.bmp") << "old";

    CollageProcess child =
        Run({"--forum", "IE", "--pages", "2", "--retries", "0", "--report",
             (folder_ / "r.jsonl").string(), "--output", (folder_ / "old.bmp").string()},
            host);
    ASSERT_TRUE(child.Started());
    // Exit status 3 when no ranking page could be read at all.
    EXPECT_EQ(child.Wait(), 3) << child.Stderr();
    EXPECT_NE(child.Stderr().find("cannot read the forum: http://" + host +
                                  "/f/like/furank?kw=%49%45&pn=1: " + c.message),
              std::string::npos)
        << child.Stderr();
    // The first page is named in full, and the second only as "the other page".
    EXPECT_TRUE(child.Stderr().ends_with(", and the other page as well; nothing written\n"))
        << child.Stderr();
    EXPECT_EQ(ReadFile(folder_ / "old.bmp"), "old");
    // The report is not even created when the run fails this way.
    EXPECT_FALSE(fs::exists(folder_ / "r.jsonl"));
}

INSTANTIATE_TEST_SUITE_P(
    HarvestMode, UnreachableForumTest,
    ::testing::Values(UnreachableCase{"Refused", true, {}, "cannot connect"},
                      UnreachableCase{"ServerError", false, {500, "", {}, ""}, "server error"},
                      // Each page sends the request back to itself without end.
                      UnreachableCase{"RedirectedWithoutEnd",
                                      false,
                                      {302, "", {{"Location", "SELF"}}, ""},
                                      "refused (redirected more than 10 times)"}),
    [](const auto& info) { return std::string(info.param.label); });

// A page that cannot be read beside one that can: the run goes on and says whose members are
// missing.
TEST_F(HarvestModeTest, APageThatCannotBeReadIsNamedAndTheRunGoesOn) {
    // Only page 2 fails. Page 1 is left to the forum's own answer, which the expected summary
    // shows holds 20 members, each with an avatar that can be drawn.
    sample_forum::CannedResponse failing;
    failing.status = 503;
    forum_.SetCanned("/f/like/furank?kw=%68%61%6C%66&pn=2", failing);
    CollageProcess child = Run({"--forum", "half", "--pages", "2", "--retries", "0", "--output",
                                (folder_ / "half.bmp").string()});
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    // The text between "server error (" and ")" varies, so it is checked in two halves.
    EXPECT_NE(child.Stderr().find("mosaro-collage: cannot read " + mosaro_test::ForumUrl() +
                                  "/f/like/furank?kw=%68%61%6C%66&pn=2: server error ("),
              std::string::npos)
        << child.Stderr();
    EXPECT_NE(child.Stderr().find("); its members are missing\n"), std::string::npos);
    EXPECT_NE(child.Stderr().find("mosaro-collage: 20 members, 20 avatars drawn"),
              std::string::npos)
        << child.Stderr();
    // The picture is still written from the page that could be read.
    EXPECT_TRUE(fs::exists(folder_ / "half.bmp"));
}

// Usage errors and an output that cannot be written are known before anything is fetched.
TEST_F(HarvestModeTest, RefusesBeforeTheFirstRequest) {
    // A folder whose name looks like a picture's, to be refused as an output.
    fs::create_directories(folder_ / "a-folder.bmp");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // A path inside a folder that does not exist, plus a symbolic link that leads to it.
    const std::string missing = (folder_ / "missing" / "o.bmp").string();
    const std::string toMissing = (folder_ / "to-missing.bmp").string();
    fs::create_symlink(missing, toMissing);
    const std::string loop = (folder_ / "loop.bmp").string();
    // A link to itself: resolving it fails with "too many levels", whose system message the case
    // expects word for word.
    fs::create_symlink(loop, loop);
    const std::string readOnly = (folder_ / "read-only.jsonl").string();
    std::ofstream(readOnly) << "kept\n";
    // Only the owner may read it; the case expects a refusal that points to --force.
    fs::permissions(readOnly, fs::perms::owner_read);
    const std::string picture = (folder_ / "picture.bmp").string();
    std::ofstream(picture) << "kept\n";
    const std::string linkToPicture = (folder_ / "link-to-picture.jsonl").string();
    // The link's target is relative, so it is resolved against the link's own folder and leads to
    // picture.bmp.
    fs::create_symlink("picture.bmp", linkToPicture);
    const std::string hardLink = (folder_ / "hard-link.jsonl").string();
    // A second name for the same file, which a comparison of names alone would not catch.
    fs::create_hard_link(picture, hardLink);
    const std::string fresh = (folder_ / "fresh.bmp").string();
    const std::string toNew = (folder_ / "to-new.bmp").string();
    // A link to a file that does not exist yet. The two options must still be found to name one
    // file.
    fs::create_symlink(fresh, toNew);
    // Usage errors exit with 2 and unwritable targets with 1. Each message is compared against the
    // child's whole stderr, so nothing else may be printed.
    const Case cases[] = {
        {{"--forum", "IE", "--pages", "abc", "--output", "o.bmp"},
         2,
         "mosaro-collage: --pages must be a whole number from 1 to 100000 (see --help)\n"},
        {{"--forum", "   ", "--pages", "1", "--output", "o.bmp"},
         2,
         "mosaro-collage: --forum must hold something besides blanks (see --help)\n"},
        {{"--forum", "IE", "--pages", "1", "--output", missing},
         1,
         "mosaro-collage: cannot write " + missing + ": the folder " +
             (folder_ / "missing").string() + " does not exist; nothing fetched\n"},
        {{"--forum", "IE", "--pages", "1", "--output", (folder_ / "a-folder.bmp").string()},
         1,
         "mosaro-collage: cannot write " + (folder_ / "a-folder.bmp").string() +
             ": it is a folder; nothing fetched\n"},
        {{"--forum", "IE", "--pages", "1", "--report", missing, "--output",
          (folder_ / "o.bmp").string()},
         1,
         "mosaro-collage: cannot write " + missing + ": the folder " +
             (folder_ / "missing").string() + " does not exist; nothing fetched\n"},
        // A link is judged by the file it finally leads to.
        {{"--forum", "IE", "--pages", "1", "--output", toMissing},
         1,
         "mosaro-collage: cannot write " + toMissing + ": the folder " +
             (folder_ / "missing").string() + " does not exist; nothing fetched\n"},
        {{"--forum", "IE", "--pages", "1", "--output", (folder_ / "o.bmp").string(), "--report",
          toMissing},
         1,
         "mosaro-collage: cannot write " + toMissing + ": the folder " +
             (folder_ / "missing").string() + " does not exist; nothing fetched\n"},
        {{"--forum", "IE", "--pages", "1", "--output", loop},
         1,
         "mosaro-collage: cannot write " + loop +
             ": Too many levels of symbolic links; nothing fetched\n"},
        {{"--forum", "IE", "--pages", "1", "--output", (folder_ / "o.bmp").string(), "--report",
          readOnly},
         1,
         "mosaro-collage: cannot write " + readOnly +
             ": it is read-only (--force replaces it); nothing fetched\n"},
        // The picture and the report in one file: whichever came last would be all there is.
        {{"--forum", "IE", "--pages", "1", "--output", picture, "--report", picture},
         2,
         "mosaro-collage: --report " + picture + " and --output " + picture +
             " are the same file (see --help)\n"},
        {{"--forum", "IE", "--pages", "1", "--output", picture, "--report", linkToPicture},
         2,
         "mosaro-collage: --report " + linkToPicture + " and --output " + picture +
             " are the same file (see --help)\n"},
        {{"--forum", "IE", "--pages", "1", "--output", picture, "--report", hardLink},
         2,
         "mosaro-collage: --report " + hardLink + " and --output " + picture +
             " are the same file (see --help)\n"},
        {{"--forum", "IE", "--pages", "1", "--output", toNew, "--report", fresh},
         2,
         "mosaro-collage: --report " + fresh + " and --output " + toNew +
             " are the same file (see --help)\n"},
        {{"--forum", "IE", "--pages", "1", "--format", "bmp", "--output", "-", "--report",
          "/dev/stdout"},
         2,
         "mosaro-collage: --report /dev/stdout and --output - are the same file (see --help)\n"},
    };
    // Empties the log, so the check below covers all the cases' runs.
    Requests();
    for (const Case& c : cases) {
        CollageProcess child = Run(c.args);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), c.status) << child.Stderr();
        EXPECT_EQ(child.Stderr(), c.message);
    }
    // Not one request reached the forum in any case.
    EXPECT_EQ(Requests(), std::vector<std::string>{});
    // No refused run created or changed a file.
    EXPECT_FALSE(fs::exists(folder_ / "o.bmp"));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(ReadFile(picture), "kept\n");
    EXPECT_EQ(ReadFile(readOnly), "kept\n");
}

// A report that fails only once the harvest is done (a full disk) still fails the run; the
// picture, written all the same, stays.
TEST_F(HarvestModeTest, AReportThatCannotBeWrittenFailsTheRun) {
    // Only the ranking page is canned; the two panels come from the forum's own answers, which the
    // summary shows give two drawn avatars.
    Can("/f/like/furank?kw=%66%75%6C%6C&pn=1", RankingPage({"ann", "bob"}));
    const fs::path output = folder_ / "full.bmp";
    // /dev/full opens for writing, so the checks made before fetching pass; the write fails only
    // at the end, with "no space left".
    CollageProcess child = Run({"--forum", "full", "--pages", "1", "--no-cache", "--report",
                                "/dev/full", "--output", output.string()});
    ASSERT_TRUE(child.Started());
    // Exit status 1, though the picture itself was written.
    EXPECT_EQ(child.Wait(), 1) << child.Stderr();
    EXPECT_NE(child.Stderr().find(
                  "mosaro-collage: cannot write the report /dev/full: No space left on device\n"),
              std::string::npos)
        << child.Stderr();
    EXPECT_NE(child.Stderr().find("2 members, 2 avatars drawn"), std::string::npos);
    EXPECT_TRUE(fs::exists(output));
}

// --report - writes the report to the standard output, as --output - does the picture.
TEST_F(HarvestModeTest, TheReportGoesToTheStandardOutput) {
    Can("/f/like/furank?kw=%6F%75%74&pn=1", RankingPage({"ann", "bob"}));
    const fs::path report = folder_ / "stdout.jsonl";
    // Built directly, because Run has no stdout parameter. The child's stdout goes to the report
    // file, so the report lines land there.
    CollageProcess child({"--forum", "out", "--pages", "1", "--no-cache", "--report", "-",
                          "--output", (folder_ / "out.bmp").string()},
                         forum_.HostAndPort(), (folder_ / "xdg-cache").string(),
                         CollageProcess::Output::Pipe, report.string());
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    const std::string lines = ReadFile(report);
    EXPECT_TRUE(lines.starts_with(R"({"name":"ann","forum_name":"ann",)")) << lines;
    EXPECT_EQ(Count(lines, "\n"), 2u) << lines;
    // "-" must mean stdout, not a file of that name in the working folder.
    EXPECT_FALSE(fs::exists("-"));
    EXPECT_TRUE(fs::exists(folder_ / "out.bmp"));
}

// A second run takes every avatar from the cache without a request and draws the same picture;
// a damaged entry is fetched again.
TEST_F(HarvestModeTest, ASecondRunTakesTheAvatarsFromTheCache) {
    const fs::path cache = folder_ / "cache";
    // Drains the log first, then returns the run's stderr and the number of avatar requests it
    // made.
    const auto run = [&](const std::string& output, bool refresh = false) {
        Requests();
        std::vector<std::string> args = {
            "--forum",     "cached",       "--pages",  "1",
            "--cache-dir", cache.string(), "--output", (folder_ / output).string()};
        if (refresh) {
            args.push_back("--refresh");
        }
        CollageProcess child = Run(args);
        EXPECT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 0) << child.Stderr();
        return std::pair(child.Stderr(), CountAvatarRequests(Requests()));
    };

    // A cold cache: every avatar is fetched and none is taken from the cache.
    const auto [cold, coldRequests] = run("cold.bmp");
    EXPECT_NE(cold.find("20 members, 20 avatars drawn (0 from the cache)\n"), std::string::npos)
        << cold;
    EXPECT_GT(coldRequests, 0u);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(cache)) {
        entries.push_back(entry.path());
    }
    ASSERT_EQ(entries.size(), coldRequests);  // one entry per address, nothing temporary

    const auto [warm, warmRequests] = run("warm.bmp");
    EXPECT_NE(warm.find("20 members, 20 avatars drawn (20 from the cache)\n"), std::string::npos)
        << warm;
    EXPECT_EQ(warmRequests, 0u);
    // A picture drawn from the cache must be byte for byte the same as the one drawn from the
    // fetched avatars.
    EXPECT_EQ(ReadFile(folder_ / "warm.bmp"), ReadFile(folder_ / "cold.bmp"));

    // One entry cut short, one overwritten with random bytes.
    fs::resize_file(entries[0], fs::file_size(entries[0]) / 2);
    // The second entry is damaged only when there is more than one.
    if (entries.size() > 1) {
        std::string noise(std::size_t(fs::file_size(entries[1])), '\0');
        // The fixed seed makes the noise the same on every run of the test.
        std::mt19937 random(11);
        for (char& c : noise) {
            c = char(random());
        }
        // The entry is rewritten at its own length, so its size alone does not reveal the damage.
        std::ofstream(entries[1], std::ios::binary | std::ios::trunc) << noise;
    }
    const auto [mended, mendedRequests] = run("mended.bmp");
    // Each damaged entry is fetched once more: 2 requests, or 1 when the cache holds a single
    // entry.
    EXPECT_EQ(mendedRequests, std::min<std::size_t>(entries.size(), 2)) << mended;
    EXPECT_NE(mended.find("20 members, 20 avatars drawn ("), std::string::npos) << mended;
    // The damaged entries were not drawn as they were: the mended picture equals the cold one.
    EXPECT_EQ(ReadFile(folder_ / "mended.bmp"), ReadFile(folder_ / "cold.bmp"));
    // The entries fetched again were stored, so the next run needs no requests.
    EXPECT_EQ(run("again.bmp").second, 0u);

    // A refresh asks for every avatar again and keeps what it gets.
    const auto [refreshed, refreshedRequests] = run("refreshed.bmp", true);
    // --refresh asks again for every address that the cold run fetched.
    EXPECT_EQ(refreshedRequests, coldRequests);
    EXPECT_NE(refreshed.find("20 avatars drawn (0 from the cache)\n"), std::string::npos)
        << refreshed;
    // What the refresh fetched was kept, so the run after it needs no requests.
    EXPECT_EQ(run("after-refresh.bmp").second, 0u);
}

// An avatar older than --max-age is asked about with its validators; "not modified" keeps it.
TEST_F(HarvestModeTest, AnOldAvatarIsRevalidated) {
    const std::string address = mosaro_test::ForumUrl() + "/v/avatar.bmp";
    Can("/f/like/furank?kw=%76%61%6C%69%64&pn=1", RankingPage({"vera"}));
    Can("/i/data/panel?un=vera", PanelPage(address));
    sample_forum::CannedResponse avatar;
    // The validators that must be kept with the entry and sent back when it is checked.
    avatar.headers = {{"ETag", "\"v1\""}, {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
    avatar.body = SolidBmp(3, 3, Rgb{9, 8, 7});
    forum_.SetCanned("/v/avatar.bmp", avatar);
    const fs::path report = folder_ / "r.jsonl";
    // Keeps only this run's requests for the avatar's own target.
    const auto run = [&](const char* maxAge) {
        forum_.TakeRequests();
        CollageProcess child = Run({"--forum", "valid", "--pages", "1", "--max-age", maxAge,
                                    "--cache-dir", (folder_ / "cache").string(), "--report",
                                    report.string(), "--output", (folder_ / "v.bmp").string()});
        EXPECT_EQ(child.Wait(), 0) << child.Stderr();
        std::vector<sample_forum::ReceivedRequest> avatarRequests;
        for (auto& request : forum_.TakeRequests()) {
            if (request.target == "/v/avatar.bmp") {
                avatarRequests.push_back(std::move(request));
            }
        }
        return avatarRequests;
    };
    // A first run with an empty cache fetches the avatar once.
    ASSERT_EQ(run("1d").size(), 1u);

    sample_forum::CannedResponse notModified;
    // A 304 has an empty body, so a picture can only come from the kept copy.
    notModified.status = 304;
    forum_.SetCanned("/v/avatar.bmp", notModified);
    // With --max-age 0 the kept entry counts as old, so the next fetch must be a conditional
    // request.
    const auto asked = run("0");
    ASSERT_EQ(asked.size(), 1u);
    const auto& headers = asked[0].headers;
    // The name is accepted in either spelling, so the check does not depend on the case in which
    // the received header name is kept.
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(), [](const auto& h) {
        return h.second == "\"v1\"" && (h.first == "If-None-Match" || h.first == "if-none-match");
    })) << asked[0].head;
    const std::string line = ReadFile(report);
    // "bytes" is the kept body's size, not the empty 304 body.
    EXPECT_NE(line.find(R"("outcome":"drawn","from_cache":true,"http_status":304,"bytes":)" +
                        std::to_string(avatar.body.size())),
              std::string::npos)
        << line;
    // After the 304 the entry is still used: within a day no request is made.
    EXPECT_EQ(run("1d").size(), 0u);
}

// When the server cannot answer for an old avatar the kept copy is drawn and said to be stale;
// when it answers that the avatar is gone, the cell is white.
TEST_F(HarvestModeTest, AnOldAvatarOutlivesAServerThatCannotAnswerButNotOneThatRefuses) {
    const std::string address = mosaro_test::ForumUrl() + "/w/avatar.bmp";
    Can("/f/like/furank?kw=%77%69%6C%74&pn=1", RankingPage({"wilt"}));
    Can("/i/data/panel?un=wilt", PanelPage(address));
    sample_forum::CannedResponse avatar;
    avatar.body = SolidBmp(3, 3, Rgb{9, 8, 7});
    forum_.SetCanned("/w/avatar.bmp", avatar);
    const fs::path report = folder_ / "r.jsonl";
    const auto run = [&](const char* maxAge) {
        CollageProcess child =
            Run({"--forum", "wilt", "--pages", "1", "--retries", "0", "--max-age", maxAge,
                 "--cache-dir", (folder_ / "cache").string(), "--report", report.string(),
                 "--output", (folder_ / "w.bmp").string()});
        EXPECT_EQ(child.Wait(), 0) << child.Stderr();
        return child.Stderr();
    };
    // Fills the cache with the avatar.
    ASSERT_NE(run("1d").find("1 avatar drawn (0 from the cache)"), std::string::npos);
    const std::string kept = ReadFile(folder_ / "w.bmp");

    sample_forum::CannedResponse failing;
    failing.status = 503;
    forum_.SetCanned("/w/avatar.bmp", failing);
    // A 503 for an old entry: the kept copy is drawn and counted as stale, and the picture stays
    // the same.
    EXPECT_NE(run("0").find("1 avatar drawn (1 from the cache, 1 of them stale)"),
              std::string::npos);
    EXPECT_EQ(ReadFile(folder_ / "w.bmp"), kept);
    EXPECT_NE(ReadFile(report).find(R"("outcome":"drawn","from_cache":true,"http_status":503,)"),
              std::string::npos)
        << ReadFile(report);

    sample_forum::CannedResponse gone;
    gone.status = 404;
    forum_.SetCanned("/w/avatar.bmp", gone);
    // A 404 is a refusal: the cell is white and the outcome is "download failed".
    EXPECT_NE(run("0").find("0 avatars drawn (0 from the cache); missing: 1 download failed"),
              std::string::npos);
    EXPECT_NE(ReadFile(report).find(R"("outcome":"download_failed")"), std::string::npos)
        << ReadFile(report);
    // The refusal dropped the copy: a later failure has nothing to fall back on.
    forum_.SetCanned("/w/avatar.bmp", failing);
    EXPECT_NE(run("0").find("0 avatars drawn (0 from the cache); missing: 1 download failed"),
              std::string::npos);
}

TEST_F(HarvestModeTest, ACacheFolderThatCannotBeWrittenWarnsOnceAndTheRunCompletes) {
    // Root may write where modes forbid; a file in the way of the folder stops everyone.
    std::ofstream(folder_ / "file") << "in the way";
    // The cache path lies under a regular file, so the folder cannot be made, whatever the user's
    // rights.
    const fs::path cache = folder_ / "file" / "avatars";
    CollageProcess child = Run({"--forum", "readonly", "--pages", "2", "--cache-dir",
                                cache.string(), "--output", (folder_ / "o.bmp").string()});
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << child.Stderr();
    // 40 avatars, yet the warning appears only once.
    EXPECT_EQ(Count(child.Stderr(), "cannot keep avatars in " + cache.string()), 1u)
        << child.Stderr();
    EXPECT_NE(child.Stderr().find("40 members, 40 avatars drawn (0 from the cache)\n"),
              std::string::npos)
        << child.Stderr();
    EXPECT_TRUE(fs::exists(folder_ / "o.bmp"));
}

// Two children run at once: both are spawned before either is waited on.
TEST_F(HarvestModeTest, TwoRunsSharingACacheFolderLeaveOnlyWholeEntries) {
    const fs::path cache = folder_ / "cache";
    std::vector<std::unique_ptr<CollageProcess>> children;
    for (const char* output : {"one.bmp", "two.bmp"}) {
        children.push_back(std::make_unique<CollageProcess>(
            std::vector<std::string>{"--forum", "shared", "--pages", "2", "--jobs", "8",
                                     "--cache-dir", cache.string(), "--output",
                                     (folder_ / output).string()},
            forum_.HostAndPort(), (folder_ / "xdg-cache").string()));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->Started());
        EXPECT_EQ(child->Wait(), 0) << child->Stderr();
    }
    for (const auto& entry : fs::directory_iterator(cache)) {
        // Every entry ends in .avatar: no temporary file from either writer is left behind.
        EXPECT_EQ(entry.path().extension(), ".avatar") << entry.path();
    }
    Requests();
    // A third run must find all 40 entries whole and draw the same picture as the first.
    CollageProcess third = Run({"--forum", "shared", "--pages", "2", "--cache-dir", cache.string(),
                                "--output", (folder_ / "three.bmp").string()});
    ASSERT_EQ(third.Wait(), 0) << third.Stderr();
    EXPECT_NE(third.Stderr().find("40 members, 40 avatars drawn (40 from the cache)\n"),
              std::string::npos)
        << third.Stderr();
    EXPECT_EQ(CountAvatarRequests(Requests()), 0u);
    EXPECT_EQ(ReadFile(folder_ / "three.bmp"), ReadFile(folder_ / "one.bmp"));
}

// On a terminal one bar, redrawn in place, ends full; elsewhere a line per 5% at most.
TEST_F(HarvestModeTest, ProgressEndsFullOnATerminalAndIsSparseElsewhere) {
    // A step done has no requests open to count.
    const std::string kMembersDone = "members 40/40 (100%)";
    for (const auto kind : {CollageProcess::Output::Terminal, CollageProcess::Output::Pipe}) {
        CollageProcess child = Run({"--forum", "bar", "--pages", "2", "--no-cache", "--output",
                                    (folder_ / "bar.bmp").string()},
                                   kind);
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Wait(), 0) << child.Stderr();
        const std::string& text = child.Stderr();
        // A finished step shows no count of open requests after its total.
        EXPECT_EQ(text.find(kMembersDone + ", 0 "), std::string::npos) << text;
        if (kind == CollageProcess::Output::Terminal) {
            // A full bar is twenty '#' characters, followed by the finished members step.
            EXPECT_NE(text.find("\r\x1b[K[####################] " + kMembersDone),
                      std::string::npos)
                << text;
            EXPECT_EQ(Count(text, "] 100% 40/40"), 1u) << text;  // the drawing's last frame
        } else {
            EXPECT_NE(text.find(kMembersDone), std::string::npos) << text;
            // At most one line per 5% from 0 to 100 inclusive: 21 lines.
            EXPECT_LE(Count(text, "\nmembers "), 21u) << text;
            EXPECT_LE(Count(text, "drawing: "), 21u) << text;
            // The drawing's final count appears exactly once.
            EXPECT_EQ(Count(text, "drawing: 40 of 40\n"), 1u) << text;
            // Off a terminal, nothing may be redrawn in place.
            EXPECT_EQ(text.find('\r'), std::string::npos);
        }
    }
}

// Whole UTF-8 characters only: every lead byte followed by as many continuation bytes as it says.
bool WholeUtf8(std::string_view text) {
    // The length comes from the lead byte. Bytes below 0x80 are single. 0x80 to 0xC1 (continuation
    // bytes and leads of overlong two-byte forms) are refused. Up to 0xDF means two bytes, up to
    // 0xEF three, and up to 0xF4 four; anything above is refused.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        // A character cut off by the end of the text also fails.
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return false;
        }
        at += length;
    }
    return true;
}

// On a narrow terminal every frame of the harvest's line fits the width as the terminal counts
// it (Chinese characters take two columns) and is shortened with "…", never inside a character:
// the messages in Chinese.
TEST_F(HarvestModeTest, ProgressFitsANarrowTerminalInWholeCharacters) {
    // Three widths. zh_CN.UTF-8 gives Chinese messages, since LANG is the only locale variable the
    // child sees.
    for (const int columns : {24, 41, 60}) {
        CollageProcess child(
            std::vector<std::string>{"--forum", "narrow", "--pages", "2", "--no-cache", "--output",
                                     (folder_ / "narrow.bmp").string()},
            forum_.HostAndPort(), (folder_ / "xdg-cache").string(),
            CollageProcess::Output::Terminal, "/dev/null", columns, "zh_CN.UTF-8");
        ASSERT_TRUE(child.Started());
        ASSERT_EQ(child.Wait(), 0) << child.Stderr();
        const std::string& text = child.Stderr();
        std::size_t frames = 0, shortened = 0;
        // A frame starts after the 4 bytes carriage return, ESC, '[', 'K' and runs to the next \r
        // or \n. The last frame, with neither after it, runs to the end, since npos − start is
        // larger than what remains.
        for (std::size_t at = text.find("\r\x1b[K"); at != std::string::npos;
             at = text.find("\r\x1b[K", at + 1)) {
            const std::size_t start = at + 4;
            const std::string frame = text.substr(start, text.find_first_of("\r\n", start) - start);
            ++frames;
            // Counts frames ending in the ellipsis; each width must shorten at least one of them.
            shortened += frame.ends_with("\u2026") ? 1 : 0;
            EXPECT_TRUE(WholeUtf8(frame)) << frame;
            // TerminalColumns counts the Chinese characters as two, and a frame may fill at most
            // all but the last column.
            EXPECT_LE(cli::TerminalColumns(frame), columns - 1) << frame;
        }
        EXPECT_GT(frames, 0u) << text;
        EXPECT_GT(shortened, 0u) << text;
    }
}

// --quiet, for cron and scripts: no bar, no progress lines, no summary; a warning still shows.
TEST_F(HarvestModeTest, QuietLeavesOnlyTheWarnings) {
    sample_forum::CannedResponse failing;
    failing.status = 503;
    // Page 2 fails, so the run has one warning to show.
    forum_.SetCanned("/f/like/furank?kw=%68%75%73%68&pn=2", failing);
    for (const auto kind : {CollageProcess::Output::Terminal, CollageProcess::Output::Pipe}) {
        CollageProcess child = Run({"--forum", "hush", "--pages", "2", "--retries", "0", "-q",
                                    "--output", (folder_ / "hush.bmp").string()},
                                   kind);
        ASSERT_EQ(child.Wait(), 0) << child.Stderr();
        const std::string warning = "mosaro-collage: cannot read " + mosaro_test::ForumUrl() +
                                    "/f/like/furank?kw=%68%75%73%68&pn=2: server error (";
        // rfind with position 0 matches only at the start, so stderr must begin with the warning.
        // With one newline in all, the warning is the only line.
        EXPECT_EQ(child.Stderr().rfind(warning, 0), 0u) << child.Stderr();
        EXPECT_EQ(Count(child.Stderr(), "\n"), 1u) << child.Stderr();
        EXPECT_TRUE(fs::exists(folder_ / "hush.bmp"));
    }
}

// Avatars far larger than their faces: 32 members whose avatar is an interlaced 8000 x 8000 PNG
// (192 MB decoded whole), fetched 16 at a time with a budget of 1 GiB, which would hold no more
// than four of them whole. Each is kept at its face, so every one is drawn, with its colour.
TEST_F(HarvestModeTest, ThirtyTwoHugeAvatarsAreAllDrawnWithinTheBudget) {
    constexpr int kSide = 8000;
    // One 8000 x 8000 picture of a single colour, apart from its top-left block; per the test's
    // note, it is interlaced.
    const std::vector<std::uint8_t> png = picture::testing::EncodePng(
        kSide, kSide,
        [](int x, int y) {
            // A block of noise, which no deflate shrinks, keeps the file past the bomb ratio.
            if (x < 400 && y < 400) {
                // Multiplying and xoring the coordinates gives bytes that vary from pixel to
                // pixel. The higher bits are taken, so neighbouring pixels differ.
                const std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
                return picture::testing::Rgb{std::uint8_t(h >> 8), std::uint8_t(h >> 16),
                                             std::uint8_t(h >> 24)};
            }
            return picture::testing::Rgb{30, 160, 90};
        },
        {}, true);
    // One file at one address serves every member's avatar.
    Can("/r/huge.png", std::string(png.begin(), png.end()));
    std::vector<std::string> first, second;
    // 20 members are on page 1 and the other 12 on page 2.
    for (int i = 1; i <= 32; ++i) {
        const std::string name = "huge" + std::to_string(i);
        (i <= 20 ? first : second).push_back(name);
        Can("/i/data/panel?un=" + name, PanelPage(mosaro_test::ForumUrl() + "/r/huge.png"));
    }
    Can("/f/like/furank?kw=%68%75%67%65&pn=1", RankingPage(first));
    Can("/f/like/furank?kw=%68%75%67%65&pn=2", RankingPage(second));
    const fs::path report = folder_ / "huge.jsonl", output = folder_ / "huge.bmp";

    ::setenv("MOSARO_IMAGE_BUDGET_MB", "1024", 1);
    CollageProcess child =
        Run({"--forum", "huge", "--pages", "2", "--per-row", "8", "--size", "50", "--jobs", "16",
             "--no-cache", "--report", report.string(), "--output", output.string()});
    ::unsetenv("MOSARO_IMAGE_BUDGET_MB");
    ASSERT_TRUE(child.Started());
    // Decoding 32 pictures this large is slow, so the wait is five minutes instead of the default
    // 20 seconds.
    ASSERT_EQ(child.Wait(std::chrono::minutes(5)), 0) << child.Stderr();
    const std::string lines = ReadFile(report);
    // Every one of the 32 members must be drawn; no avatar may be missing for lack of memory.
    EXPECT_EQ(Count(lines, "\"outcome\":\"drawn\""), 32u) << lines;
    // Each cell's middle: the avatar's colour, past the noise in its corner.
    const std::string file = ReadFile(output);
    // 8 to a row and 4 rows of 50 pixels give a 400 x 200 picture, whose 1200-byte rows need no
    // padding.
    const int width = 8 * 50, height = 4 * 50, stride = (width * 3 + 3) & ~3;
    ASSERT_EQ(file.size(), std::size_t(54 + stride * height));
    for (int cell = 0; cell < 32; ++cell) {
        // Each cell is sampled at (35, 35) within it, away from the top-left corner where the
        // noise sits.
        const int x = cell % 8 * 50 + 35, y = cell / 8 * 50 + 35;
        const std::size_t at = 54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
        EXPECT_EQ(
            (Rgb{std::uint8_t(file[at + 2]), std::uint8_t(file[at + 1]), std::uint8_t(file[at])}),
            (Rgb{30, 160, 90}))
            << "cell " << cell;
    }
}

}  // namespace
}  // namespace harvest_test
