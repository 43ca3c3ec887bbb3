// The front end run as a process on real folders of pictures.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "picture/grid/bmp_picture.h"
#include "picture/canvas.h"
#include "picture/grid/canvas_view.h"
#include "picture/grid/collage_layout.h"
#include "picture/image_registry.h"
#include "tests/cli/run_collage.h"
#include "tests/picture/test_pictures.h"

namespace cli {
namespace {

using picture::testing::ReadBytes;
using picture::testing::Rgb;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::Outcome;
using testing::RunCollage;

// Assembles a little-endian unsigned 32-bit value from the four bytes starting at `at`, which BMP
// headers use: bytes 20, 0, 0, 0 give 20. `bytes` must hold at least at + 4 bytes.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

// Every pixel of cell (column, row) of a BMP file is within a JPEG step of `colour`.
::testing::AssertionResult CellIs(const std::vector<std::uint8_t>& bmp, int column, int row,
                                  int size, Rgb colour) {
    // Width and height sit at offsets 18 and 22 of a BMP's headers. Each pixel row is padded to a
    // multiple of 4 bytes: a 20-pixel row is 60 bytes as it is, while a 50-pixel row of 150 bytes
    // becomes 152.
    const int width = int(U32(bmp, 18)), height = int(U32(bmp, 22));
    const std::size_t rowBytes = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // A cell spans `size` pixels each way, so cell (1, 2) at size 10 covers x 10..19 and y 20..29.
    for (int y = row * size; y < (row + 1) * size; ++y) {
        for (int x = column * size; x < (column + 1) * size; ++x) {
            // Pixel data starts after the 54 header bytes, and rows are stored bottom-up, so
            // picture row y is file row height - 1 - y.
            const std::uint8_t* p =
                bmp.data() + 54 + std::size_t(height - 1 - y) * rowBytes + x * 3;
            // Pixels are stored blue, green, red, so p[2] is red; each channel may stray by 3 to
            // allow for JPEG rounding.
            if (std::abs(p[2] - colour.r) > 3 || std::abs(p[1] - colour.g) > 3 ||
                std::abs(p[0] - colour.b) > 3) {
                // Names the first pixel that strays, with its red, green and blue, so a failure
                // shows where and by how much.
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << int(p[2]) << "," << int(p[1])
                       << "," << int(p[0]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// White is what an empty or refused cell reads as, so the other colours are kept clearly apart
// from it and from each other.
constexpr Rgb kRed{240, 10, 10}, kGreen{10, 200, 30}, kBlue{20, 20, 230}, kYellow{250, 240, 0},
    kWhite{255, 255, 255};

// Five files give five cells; at two to a row that makes three rows, a picture 20 x 30, with the
// sixth cell left white.
TEST(FromDirTest, LaysOutTheFilesInByteOrderOfTheirNames) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(110, 110, kRed));
    // Byte order puts 'B' (0x42) before 'a' (0x61), so the blue picture takes the first cell.
    WriteBytes(pictures.path() / "B.jpg", SolidJpeg(110, 110, kBlue));  // 'B' sorts before 'a'
    WriteBytes(pictures.path() / "c.txt", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    WriteBytes(pictures.path() / "d.jpg", SolidJpeg(30, 30, kGreen));
    WriteBytes(pictures.path() / "e.jpg", SolidJpeg(7, 13, kYellow));
    std::filesystem::create_directory(pictures.path() / "folder");  // not a file: skipped
    const std::string output = (work.path() / "group.bmp").string();

    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--per-row", "2",
                                          "--size", "10", "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    // 20 pixels times 3 bytes is 60 bytes a row, already a multiple of 4, times 30 rows, plus the
    // 54 header bytes: 1854.
    ASSERT_EQ(bmp.size(), 54u + 60 * 30);
    EXPECT_EQ(U32(bmp, 18), 20u);
    EXPECT_EQ(U32(bmp, 22), 30u);
    EXPECT_TRUE(CellIs(bmp, 0, 0, 10, kBlue));
    EXPECT_TRUE(CellIs(bmp, 1, 0, 10, kRed));
    EXPECT_TRUE(CellIs(bmp, 0, 1, 10, kWhite));  // c.txt
    EXPECT_TRUE(CellIs(bmp, 1, 1, 10, kGreen));
    EXPECT_TRUE(CellIs(bmp, 0, 2, 10, kYellow));
    EXPECT_TRUE(CellIs(bmp, 1, 2, 10, kWhite));  // past the last avatar
    // The work folder holds only the output, so the run left no temporary file behind.
    EXPECT_EQ(work.Entries(), std::vector<std::string>{"group.bmp"});
}

// PNG and WebP avatars, transparency over white, whatever their names say.
TEST(FromDirTest, PngAndWebpAvatarsFillTheirCells) {
    using picture::testing::SolidPng;
    using picture::testing::SolidWebp;
    // Each picture is scaled into its 10-pixel cell whatever its own size; five to a row makes the
    // picture 50 wide.
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "1.png", SolidPng(100, 100, kRed));
    WriteBytes(pictures.path() / "2.webp", SolidWebp(64, 64, kGreen));
    WriteBytes(pictures.path() / "3.jpg", SolidPng(40, 40, kBlue));  // a PNG by its bytes
    WriteBytes(pictures.path() / "4.png", SolidPng(20, 20, kBlue, 0));
    WriteBytes(pictures.path() / "5.webp", SolidWebp(20, 20, kYellow, 0));
    const std::string output = (work.path() / "group.bmp").string();

    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--per-row", "5",
                                          "--size", "10", "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    ASSERT_EQ(U32(bmp, 18), 50u);
    EXPECT_TRUE(CellIs(bmp, 0, 0, 10, kRed));
    EXPECT_TRUE(CellIs(bmp, 1, 0, 10, kGreen));
    EXPECT_TRUE(CellIs(bmp, 2, 0, 10, kBlue));
    EXPECT_TRUE(CellIs(bmp, 3, 0, 10, kWhite));  // clear
    EXPECT_TRUE(CellIs(bmp, 4, 0, 10, kWhite));
}

// The file holds exactly what a preview of the same pictures would save.
TEST(FromDirTest, WritesTheBytesThePreviewWouldSave) {
    // Seven JPEGs of widths 40 to 94, with pixels that vary by position so any difference in
    // scaling shows in the bytes; the names carry no extension and sort p0 to p6.
    TempFolder pictures, work;
    web::TextList ids;
    for (int i = 0; i < 7; ++i) {
        // The channel values wrap around within std::uint8_t, which keeps the pattern busy.
        const auto jpeg = picture::testing::EncodeJpeg(40 + i * 9, 35, [i](int x, int y) {
            return Rgb{std::uint8_t(x * 5 + i * 30), std::uint8_t(y * 7), std::uint8_t(x ^ y)};
        });
        WriteBytes(pictures.path() / ("p" + std::to_string(i)), jpeg);
        // Registered as the desktop program's harvest does, then made ready at the cell size as
        // its preview does.
        const int id = picture::LoadResizableImage(jpeg);
        picture::PrepareFaces(std::span(&id, 1), {33, 33});
        ids.push_back(std::to_string(id));
    }
    // The expected bytes come from laying out the same avatars, three to a row at 33 pixels, on a
    // cleared canvas and saving that canvas.
    picture::Canvas canvas(picture::kFormCanvasWidth, picture::kFormCanvasHeight);
    picture::CanvasView view(canvas);
    view.Clear();
    picture::LayoutCollage("3", "33", ids, view);

    const std::string output = (work.path() / "out.bmp").string();
    // The options are given as "--per-row=3" and "--size=33", so this also covers the name=value
    // spelling.
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--per-row=3",
                                          "--size=33", "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(output), picture::GetCanvasPicture(canvas));
}

// With no files the output is still a picture of one row; checking cell (0, 0) at size 1 checks a
// single pixel.
TEST(FromDirTest, AnEmptyFolderGivesOneWhiteRow) {
    TempFolder pictures, work;
    const std::string output = (work.path() / "out.bmp").string();
    const Outcome run =
        RunCollage(work, {"--from-dir", pictures.path().string(), "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bmp = ReadBytes(output);
    ASSERT_EQ(bmp.size(), 54u + 3000);
    EXPECT_TRUE(CellIs(bmp, 0, 0, 1, kWhite));
}

// Every usage error exits with status 2 and prints exactly one line: the first newline must be the
// last character of the error output.
TEST(FromDirTest, HelpAndUsageErrors) {
    TempFolder work;
    const Outcome help = RunCollage(work, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--from-dir DIR"), std::string::npos);

    // No arguments, no --output, --size without its value, a folder that does not exist, and an
    // output whose extension names no supported format.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{},
          {"--from-dir", work.path().string()},
          {"--size"},
          {"--from-dir", (work.path() / "none").string(), "--output", "x.bmp"},
          {"--from-dir", work.path().string(), "--output", (work.path() / "x.gif").string()}}) {
        const Outcome run = RunCollage(work, args);
        EXPECT_EQ(run.status, 2) << run.err;
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
    // No run, failing or not, may leave anything in the work folder.
    EXPECT_TRUE(work.Entries().empty());
}

// The first bytes of each format's file: the name's extension or --format decided it.
TEST(FromDirTest, WritesTheFormatTheNameOrTheFormatOptionAsksFor) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, kRed));
    const struct {
        std::vector<std::string> options;
        std::string_view signature;
    } cases[] = {
        {{"--output", "g.PNG"}, "\x89PNG\r\n\x1a\n"},
        {{"--output", "g.jpeg"}, "\xFF\xD8\xFF"},
        {{"--output", "g.webp"}, "RIFF"},
        {{"--output", "g.png", "--format", "bmp"}, "BM"},
        {{"--output", "upload", "--format", "jpeg"}, "\xFF\xD8\xFF"},
    };
    // Each case's arguments are {"--from-dir", folder, "--output", name, ...}; slot 3 then swaps
    // the bare name for its full path in the work folder.
    for (const auto& c : cases) {
        std::vector<std::string> args{"--from-dir", pictures.path().string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string output = (work.path() / c.options[1]).string();
        args[3] = output;
        const Outcome run = RunCollage(work, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::uint8_t> bytes = ReadBytes(output);
        // Compares only as many leading bytes as the signature holds.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + c.signature.size()), c.signature)
            << c.options[1];
    }
}

// 200 cells of 100 pixels make a row 20000 wide, past what WebP allows, so the run stops at status
// 2.
TEST(FromDirTest, AWebpWiderThanWebpAllowsIsRefusedBeforeDrawing) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, kRed));
    const std::string output = (work.path() / "g.webp").string();
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--per-row",
                                          "200", "--size", "100", "--output", output});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("WebP holds at most 16383 pixels a side; the picture is 20000 x 100"),
              std::string::npos)
        << run.err;
    // The error must come before any drawing starts, and no file may be created.
    EXPECT_EQ(run.err.find("drawing"), std::string::npos) << run.err;
    EXPECT_TRUE(work.Entries().empty());
}

TEST(FromDirTest, AnOutputThatCannotBeWrittenNamesTheFileAndTheReason) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, kRed));

    // The parent folder does not exist, so the run exits with status 1 and the message joins the
    // path with the system's reason.
    const std::string unreachable = (work.path() / "missing" / "out.bmp").string();
    Outcome run =
        RunCollage(work, {"--from-dir", pictures.path().string(), "--output", unreachable});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(unreachable + ": No such file or directory"), std::string::npos)
        << run.err;

    // A size limit cuts the write short (a full disk would too): the earlier file survives,
    // whatever the format.
    for (const std::string name : {"out.bmp", "out.png"}) {
        const std::string output = (work.path() / name).string();
        const std::vector<std::uint8_t> before{'o', 'l', 'd'};
        WriteBytes(output, before);
        // The third argument to RunCollage sets the size limit of 2000 that cuts the write short;
        // the run must then report the OS reason for the output file.
        run = RunCollage(
            work, {"--from-dir", pictures.path().string(), "--output", output, "--png-level=0"},
            2000);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(output + ": File too large"), std::string::npos) << run.err;
        // The earlier file keeps its bytes, and once it is removed the folder is empty, so no
        // partial or temporary file was left.
        EXPECT_EQ(ReadBytes(output), before);
        std::filesystem::remove(output);
        EXPECT_TRUE(work.Entries().empty());
    }
}

// A layout taller than the tallest picture is refused before any file is read, with what fits.
TEST(FromDirTest, ATooTallPictureIsRefusedSayingWhatFits) {
    // The files are empty, so reading any of them would add a "not a picture" line; the exact
    // message proves that none was read.
    TempFolder pictures, work;
    for (int i = 0; i < 25; ++i) {
        WriteBytes(pictures.path() / ("p" + std::to_string(i)), {});
    }
    const std::string output = (work.path() / "out.bmp").string();
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--per-row", "2",
                                          "--size", "3000", "--output", output});
    EXPECT_EQ(run.status, 2);
    // 25 avatars at 2 to a row need 13 rows, and 13 x 3000 = 39000 exceeds 32627. 32627 / 3000 =
    // 10 rows fit, which hold 25 at 3 to a row; 32627 / 13 = 2509 is the largest size for 13 rows.
    EXPECT_EQ(run.err,
              "mosaro-collage: 25 avatars, 2 to a row, make 13 rows of 3000 pixels: a picture "
              "39000 pixels tall, more than the 32627 a picture can have. 10 rows fit: use a "
              "larger --per-row (3 or more) or a smaller --size (2509 or less)\n");
    EXPECT_TRUE(work.Entries().empty());
}

// A picture past the image budget (the flag or the environment) or a bomb leaves its cell white
// with a line naming the file; the other pictures are drawn.
TEST(FromDirTest, PicturesPastTheBudgetAndBombsLeaveTheirCellsWhite) {
    TempFolder pictures, work;
    // 700 x 700 pixels at 3 bytes each is 1,470,000 bytes, more than a budget of 1 MiB.
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(700, 700, kRed));  // 1.4 MiB decoded
    WriteBytes(pictures.path() / "b.jpg", SolidJpeg(100, 100, kBlue));
    const std::vector<std::uint8_t> bomb = {
        'G', 'I', 'F', '8', '9', 'a', 0x40, 0x1F, 0x40, 0x1F, 0x80, 0, 0, 0,    0,    0, 255, 255,
        255, ',', 0,   0,   0,   0,   1,    0,    1,    0,    0,    2, 2, 0x44, 0x01, 0, ';'};
    WriteBytes(pictures.path() / "c.gif", bomb);  // 8000 x 8000 from 35 bytes
    const std::string output = (work.path() / "out.bmp").string();
    const std::vector<std::string> args = {
        "--from-dir", pictures.path().string(), "--per-row", "3", "--size", "10", "--output",
        output};

    // The budget is given once by the flag and once by the environment variable; both must have
    // the same effect.
    for (const bool byFlag : {true, false}) {
        std::vector<std::string> run = args;
        if (byFlag) {
            run.insert(run.end(), {"--image-budget-mb", "1"});
        } else {
            ::setenv("MOSARO_IMAGE_BUDGET_MB", "1", 1);
        }
        // The variable is cleared as soon as the run ends, so it cannot carry over into the flag
        // run or into later tests.
        const Outcome outcome = RunCollage(work, run);
        ::unsetenv("MOSARO_IMAGE_BUDGET_MB");
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        for (const char* name : {"a.jpg", "c.gif"}) {
            EXPECT_NE(outcome.err.find((pictures.path() / name).string() +
                                       ": refused: too large once decoded"),
                      std::string::npos)
                << outcome.err;
        }
        const auto bmp = ReadBytes(output);
        // The sorted files a.jpg, b.jpg and c.gif fill three cells: only the blue one is drawn.
        EXPECT_TRUE(CellIs(bmp, 0, 0, 10, kWhite));
        EXPECT_TRUE(CellIs(bmp, 1, 0, 10, kBlue));
        EXPECT_TRUE(CellIs(bmp, 2, 0, 10, kWhite));
    }
}

// Only regular files are read, each at most 256 MiB and never past its size; anything else
// keeps its cell white with one line naming it and the reason, without blocking or filling the
// memory. Folders get no cell.
// Each file that is no picture is named, and one line sums up the run as a harvest's does.
TEST(FromDirTest, NamesEachFileThatIsNoPictureAndSumsUpTheRun) {
    // Five entries: two pictures, a FIFO that cannot be read, a text file, and a JPEG with no data
    // after its marker.
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, kRed));
    ASSERT_EQ(::mkfifo((pictures.path() / "b-fifo").c_str(), 0600), 0);
    WriteBytes(pictures.path() / "c.txt", {'n', 'o', 't', 'e', 's'});
    WriteBytes(pictures.path() / "d.jpg", SolidJpeg(20, 20, kBlue));
    WriteBytes(pictures.path() / "e.jpg", {0xFF, 0xD8, 0xFF});  // a JPEG cut after its marker
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--output",
                                          (work.path() / "out.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"c.txt", "e.jpg"}) {
        EXPECT_NE(run.err.find("mosaro-collage: " + (pictures.path() / name).string() +
                               ": not a picture; its cell stays white\n"),
                  std::string::npos)
            << run.err;
    }
    // The summary counts the FIFO as could not be read, and the text file and the cut JPEG as not
    // a picture.
    EXPECT_TRUE(
        run.err.ends_with("mosaro-collage: 5 files, 2 pictures drawn; missing: 2 not a "
                          "picture, 1 could not be read\n"))
        << run.err;

    // With one file the summary uses the singular and leaves out the "missing" part, since nothing
    // is missing.
    TempFolder one;
    WriteBytes(one.path() / "a.jpg", SolidJpeg(20, 20, kRed));
    const Outcome single = RunCollage(
        work, {"--from-dir", one.path().string(), "--output", (work.path() / "one.png").string()});
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_TRUE(single.err.ends_with("mosaro-collage: 1 file, 1 picture drawn\n")) << single.err;
}

// --quiet keeps a run silent but for what went wrong.
TEST(FromDirTest, QuietShowsOnlyTheWarnings) {
    // With --quiet the summary line is gone too: the error output is exactly the two warnings.
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.jpg", SolidJpeg(20, 20, kRed));
    ASSERT_EQ(::mkfifo((pictures.path() / "b-fifo").c_str(), 0600), 0);
    WriteBytes(pictures.path() / "c.txt", {'n', 'o', 't', 'e', 's'});
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--quiet",
                                          "--output", (work.path() / "out.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The files are read on several threads: the warnings come in either order.
    const std::string fifo = "mosaro-collage: cannot read " +
                             (pictures.path() / "b-fifo").string() +
                             ": not a regular file but a FIFO; its cell stays white\n";
    const std::string notes = "mosaro-collage: " + (pictures.path() / "c.txt").string() +
                              ": not a picture; its cell stays white\n";
    EXPECT_TRUE(run.err == fifo + notes || run.err == notes + fifo) << run.err;
}

// Six entries get cells: a picture, a 3 GB sparse file, a FIFO, a link to a file that reports size
// 0 but keeps reading, a dangling link, and a link into "sub" that is followed to its green
// picture.
TEST(FromDirTest, OnlyRegularFilesWithinTheCapAreRead) {
    if (!std::filesystem::exists("/proc/self/pagemap")) {
        GTEST_SKIP() << "no /proc/self/pagemap here to stand for a file that reads on";
    }
    TempFolder pictures, work;
    const auto& dir = pictures.path();
    WriteBytes(dir / "a.jpg", SolidJpeg(20, 20, kRed));
    {
        // 3 GB that take no disk: sparse.
        const int fd = ::open((dir / "b-sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so the 3 GB take almost no disk.
        ASSERT_EQ(::ftruncate(fd, 3'000'000'000), 0);
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo((dir / "c-fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/proc/self/pagemap", dir / "d-pagemap");
    std::filesystem::create_symlink(dir / "missing.jpg", dir / "e-dangling");
    std::filesystem::create_directory(dir / "sub");
    WriteBytes(dir / "sub" / "green.jpg", SolidJpeg(20, 20, kGreen));
    // The link's relative target is resolved against the folder holding the link, giving
    // dir/sub/green.jpg.
    std::filesystem::create_symlink("sub/green.jpg", dir / "f-link.jpg");
    const std::string output = (work.path() / "out.bmp").string();

    const Outcome run = RunCollage(
        work, {"--from-dir", dir.string(), "--per-row", "6", "--size", "10", "--output", output});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto bmp = ReadBytes(output);
    // 6 cells at 10 pixels make 60; the folder "sub" takes no cell, while the link into it does.
    ASSERT_EQ(U32(bmp, 18), 60u);  // six cells: "sub" has none
    EXPECT_TRUE(CellIs(bmp, 0, 0, 10, kRed));
    for (int cell = 1; cell <= 4; ++cell) {
        EXPECT_TRUE(CellIs(bmp, cell, 0, 10, kWhite)) << cell;
    }
    EXPECT_TRUE(CellIs(bmp, 5, 0, 10, kGreen));
    const struct {
        const char* name;
        std::string reason;
    } refused[] = {
        {"b-sparse", "larger than 256 MiB"},
        {"c-fifo", "not a regular file but a FIFO"},
        {"d-pagemap", "it reads on past its size of 0 bytes (not an ordinary file)"},
        {"e-dangling", "No such file or directory"},
    };
    // Each refused file must be reported once, with its own reason: a second search starting just
    // after the first match must find nothing.
    for (const auto& file : refused) {
        const std::string line = "mosaro-collage: cannot read " + (dir / file.name).string() +
                                 ": " + file.reason + "; its cell stays white\n";
        const std::size_t at = run.err.find(line);
        EXPECT_NE(at, std::string::npos) << line << run.err;
        EXPECT_EQ(run.err.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
}

}  // namespace
}  // namespace cli
