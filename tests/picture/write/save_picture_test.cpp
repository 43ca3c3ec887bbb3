/*
 * Checks the picture writer. WriteFileBytes joins byte spans into one file that fully replaces any
 * earlier one, SaveCanvasPicture writes a canvas's picture bytes, and ProposedPictureName builds a
 * file name from a forum name. Each file test runs in a TempFolder and also checks the folder's
 * listing, so leftover files are caught. The failure test forks a child with a file-size limit and
 * then checks that the earlier file is untouched.
 */
#include "picture/write/save_picture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "picture/grid/bmp_picture.h"
#include "picture/canvas.h"
#include "tests/picture/test_pictures.h"

namespace picture {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Deterministic test bytes: byte i is seed + 31*i + i/256, cut to 8 bits, so i=0 gives seed and
// i=1 gives seed+31. The i>>8 term shifts each 256-byte block, so long buffers do not repeat every
// 256 bytes.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = std::uint8_t(seed + i * 31 + (i >> 8));
    }
    return bytes;
}

TEST(SavePictureTest, WritesTheBuffersInOrderAndReplacesAWholeFile) {
    TempFolder folder;
    const std::string path = (folder.path() / "out.jpg").string();
    // The new content is 3+0+5000 = 5003 bytes, so unless the old file is replaced or truncated
    // its last 4997 bytes would survive and the comparison would fail.
    WriteBytes(path, Pattern(10000, 1));  // longer than what replaces it
    ::chmod(path.c_str(), 0640);

    const auto a = Pattern(3, 7), b = Pattern(0, 0), c = Pattern(5000, 9);
    const std::span<const std::uint8_t> buffers[] = {a, b, c};
    const WriteResult result = WriteFileBytes(path, buffers);
    ASSERT_TRUE(result.ok) << result.reason;
    std::vector<std::uint8_t> expected = a;
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.jpg"});  // no temporary file
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: the 0640 set before the write must carry over to the
    // replacing file.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(SavePictureTest, ACanvasIsSavedAsItsPictureBytes) {
    TempFolder folder;
    Canvas canvas(333, 7);
    const std::string path = (folder.path() / "group.bmp").string();
    // Saving twice to one path checks that an existing file is replaced by the same bytes rather
    // than appended to or refused.
    ASSERT_TRUE(SaveCanvasPicture(canvas, path).ok);
    EXPECT_EQ(ReadBytes(path), GetCanvasPicture(canvas));
    ASSERT_TRUE(SaveCanvasPicture(canvas, path).ok);  // a second save, the same bytes
    EXPECT_EQ(ReadBytes(path), GetCanvasPicture(canvas));
}

TEST(SavePictureTest, FailuresAreReportedAndLeaveNothingBehind) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "taken");
    const auto bytes = Pattern(100, 3);
    const std::span<const std::uint8_t> buffers[] = {bytes};
    // Four paths that must each fail: empty, a parent folder that does not exist, an existing
    // directory, and that directory with a trailing slash.
    for (const std::string& path :
         {std::string(), (folder.path() / "missing" / "x.bmp").string(),
          (folder.path() / "taken").string(), (folder.path() / "taken/").string()}) {
        const WriteResult result = WriteFileBytes(path, buffers);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_FALSE(result.reason.empty()) << path;
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "taken"));
}

// A write cut short by the file-size limit (as a full disk would) keeps the earlier file byte for
// byte. The limit binds a child process only; it works for root too.
TEST(SavePictureTest, AFailedWriteKeepsTheEarlierFile) {
    TempFolder folder;
    const std::string path = (folder.path() / "group.jpg").string();
    const auto before = Pattern(5000, 42);
    WriteBytes(path, before);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Canvas canvas(200, 200);  // 120,054 bytes
        const WriteResult result = SaveCanvasPicture(canvas, path);
        // Status 0 only when the save failed with the EFBIG message text; _exit skips atexit
        // handlers and static destructors the child inherited from the test process.
        _exit(!result.ok && result.reason == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported as EFBIG";
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"group.jpg"});
}

TEST(SavePictureTest, ProposedNameIsTheForumNameAndTheSuffix) {
    EXPECT_EQ(ProposedPictureName("IE"), "IE\xCC\xF9\xB0\xC9\xBA\xCF\xD3\xB0");
    EXPECT_EQ(ProposedPictureName(""), "\xCC\xF9\xB0\xC9\xBA\xCF\xD3\xB0");
}

// A name must stay one file's name: "/" and NUL become "_", nothing else changes (GBK bytes,
// blanks, backslashes, dots).
TEST(SavePictureTest, ProposedNameKeepsTheForumNameInOneFileName) {
    const std::string suffix = "\xCC\xF9\xB0\xC9\xBA\xCF\xD3\xB0";
    EXPECT_EQ(ProposedPictureName("ab/cd"), "ab_cd" + suffix);
    EXPECT_EQ(ProposedPictureName("/"), "_" + suffix);
    // Built with an explicit length so the NUL byte stays inside the string instead of ending it.
    EXPECT_EQ(ProposedPictureName(std::string("a\0b", 3)), "a_b" + suffix);
    EXPECT_EQ(ProposedPictureName("\xD5\xC5/\xC8\xFD"), "\xD5\xC5_\xC8\xFD" + suffix);
    EXPECT_EQ(ProposedPictureName(" a\\b..c "), " a\\b..c " + suffix);
}

}  // namespace
}  // namespace picture
