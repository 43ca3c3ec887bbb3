// The styled picture of a folder, its report and its page, made by the front end as a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/canvas.h"
#include "picture/grid/bmp_picture.h"
#include "picture/image_registry.h"
#include "picture/style/styled_layout.h"
#include "picture/style/styled_picture.h"
#include "tests/cli/run_collage.h"
#include "tests/cli/styled_test_support.h"
#include "tests/picture/test_pictures.h"

namespace cli {
namespace {

using picture::testing::ReadBytes;
using picture::testing::ReadText;
using picture::testing::Rgb;
using picture::testing::SolidPng;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::BmpPixel;
using testing::Near;
using testing::Outcome;
using testing::ReadReport;
using testing::ReportEntry;
using testing::RunCollage;

// Spreads the indices over distinct-looking colours; for example, i = 1 gives {40 + 37, 91, 255 -
// 53} = {77, 91, 202}, and i = 0 gives {40, 0, 255}.
Rgb ColourOf(int i) {
    return {std::uint8_t(40 + i * 37 % 200), std::uint8_t(i * 91 % 256),
            std::uint8_t(255 - i * 53 % 256)};
}

// Enough faces that the folder's avatars are read and drawn in several bands; the file must
// still be exactly the layout drawn whole, and every face in the report must show its picture.
TEST(StyledFolderTest, ThePictureIsTheLayoutDrawnWholeAndTheReportPlacesEachFace) {
    // Inputs go in pictures; the run itself, its picture and its report live in work.
    TempFolder pictures, work;
    // At 16 a row, 300 faces fill 18 full rows and a 19th row of 12.
    constexpr int kFiles = 300;
    // The same members the tool should find, kept here so the expected layout and picture can be
    // made in-process.
    std::vector<picture::StyledMember> members;
    for (int i = 0; i < kFiles; ++i) {
        char name[16];
        // Zero-padding makes byte order of the names follow i ("m007" < "m010"), so report entry i
        // is file i.
        std::snprintf(name, sizeof name, "m%03d.png", i);
        const auto png = SolidPng(6, 6, ColourOf(i));
        WriteBytes(pictures.path() / name, png);
        // The first four characters drop ".png", giving the member name the tool is expected to
        // use, such as "m042".
        members.push_back({std::string(name, 4), picture::LoadImageBytes(png)});
    }
    // "zz" sorts after every "m" name, so this unreadable file is the last entry.
    WriteBytes(pictures.path() / "zz not a picture.txt", {'n', 'o'});
    // Its member carries 0 instead of a loaded image, matching a file the tool reports as not a
    // picture.
    members.push_back({"zz not a picture", 0});
    const auto output = work.path() / "group.bmp";
    const auto report = work.path() / "report.jsonl";

    const Outcome run = RunCollage(
        work, {"--from-dir", pictures.path().string(), "--style", "poster", "--per-row", "16",
               "--size", "20", "--report", report.string(), "--output", output.string()});
    // A failed run prints the child's stderr.
    ASSERT_EQ(run.status, 0) << run.err;

    // The style the poster flags are expected to mean: names on, the folder's name as title, gap
    // and margin 2, rounded faces, placeholders for missing ones, cover fit and centred rows.
    picture::CollageStyle style;
    style.faceSize = 20;
    style.perRow = 16;
    style.names = true;
    style.title = pictures.path().filename().string();
    style.gap = style.margin = 2;
    style.shape = picture::FaceShape::Rounded;
    style.missing = picture::MissingFace::Placeholder;
    style.fit = picture::FaceFit::Cover;
    style.align = picture::RowAlign::Centre;
    std::string refusal;
    // LayOutStyled leaves refusal empty only when the layout can be made.
    const picture::StyledLayout layout = picture::LayOutStyled(style, members, refusal);
    ASSERT_EQ(refusal, "");
    // Drawn here in one canvas, so any seam from drawing in bands would make the bytes differ.
    picture::Canvas canvas(layout.width, layout.height);
    picture::DrawStyledPicture(canvas, layout, style, members, 2);
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    ASSERT_EQ(testing::BmpWidth(bmp), layout.width);
    ASSERT_EQ(testing::BmpHeight(bmp), layout.height);
    // The tool's BMP file must equal, byte for byte, the picture of the canvas drawn here.
    EXPECT_TRUE(bmp == picture::GetCanvasPicture(canvas)) << "the bands differ from the whole";

    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    // One entry per file, the non-picture included.
    ASSERT_EQ(entries.size(), std::size_t(kFiles + 1));
    for (int i = 0; i < kFiles; ++i) {
        const ReportEntry& entry = entries[std::size_t(i)];
        EXPECT_EQ(entry.outcome, "drawn");
        ASSERT_TRUE(entry.face) << i;
        EXPECT_EQ(*entry.face, layout.faces[std::size_t(i)].face) << i;
        EXPECT_EQ(entry.caption, layout.faces[std::size_t(i)].captionText) << i;
        // With 16 a row, face 35 is at row 2, column 3.
        EXPECT_EQ(entry.row, i / 16);
        EXPECT_EQ(entry.column, i % 16);
        // The centre is sampled because rounded faces lose their corners and the caption may sit
        // near the edge.
        const Rgb centre = BmpPixel(bmp, entry.face->x + entry.face->width / 2,
                                    entry.face->y + entry.face->height / 2);
        EXPECT_TRUE(Near(centre, ColourOf(i), 2)) << "face " << i;
    }
    EXPECT_EQ(entries.back().name, "zz not a picture");
    EXPECT_EQ(entries.back().outcome, "not_a_picture");
    // Placeholder mode still gives the unreadable file a rectangle.
    EXPECT_TRUE(entries.back().face);  // a placeholder takes its place
}

// Leaving out the files that are no pictures closes up the faces after them.
TEST(StyledFolderTest, LeavingOutMissingFacesClosesUp) {
    TempFolder pictures, work;
    const Rgb colours[] = {{220, 20, 20}, {20, 20, 220}, {20, 200, 20}};
    WriteBytes(pictures.path() / "a.png", SolidPng(8, 8, colours[0]));
    // Not PNG bytes, so b is the file the report calls not_a_picture.
    WriteBytes(pictures.path() / "b.png", {'n', 'o', 'p', 'e'});
    WriteBytes(pictures.path() / "c.png", SolidPng(8, 8, colours[1]));
    WriteBytes(pictures.path() / "d.png", SolidPng(8, 8, colours[2]));
    const auto output = work.path() / "g.bmp";
    const auto report = work.path() / "r.jsonl";

    // Leave-out with two faces a row, 10 pixels each and 3 apart.
    const Outcome run =
        RunCollage(work, {"--from-dir", pictures.path().string(), "--missing", "leave-out",
                          "--per-row", "2", "--size", "10", "--gap", "3", "--align", "left",
                          "--report", report.string(), "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    // The left-out file still has its own report line.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].outcome, "not_a_picture");
    EXPECT_FALSE(entries[1].face);
    // It has no row, no face and no caption.
    EXPECT_FALSE(entries[1].row);
    EXPECT_EQ(entries[1].caption, std::nullopt);
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    // Two faces and one gap: 10 + 3 + 10 = 23 wide. The three faces make two rows, so the height
    // is also 23; nothing else adds to the size.
    EXPECT_EQ(testing::BmpWidth(bmp), 23);
    EXPECT_EQ(testing::BmpHeight(bmp), 23);
    // Indexed by report entry. The slot for b is unused. c moves up into b's place at (0, 1), and
    // d wraps to (1, 0).
    const std::pair<long long, long long> places[] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}};
    for (const std::size_t i : {0u, 2u, 3u}) {
        ASSERT_TRUE(entries[i].face) << i;
        EXPECT_EQ(entries[i].row, places[i].first) << i;
        EXPECT_EQ(entries[i].column, places[i].second) << i;
        // Each step is 13 pixels (face 10 + gap 3), so d at row 1, column 0 is {0, 13, 10, 10}.
        EXPECT_EQ(*entries[i].face, (picture::PixelRect{int(places[i].second) * 13,
                                                        int(places[i].first) * 13, 10, 10}));
        // Only a, c and d have colours, so entries after b look one index back; for example, entry
        // 2 (c) wants colours[1], blue.
        const Rgb want = colours[i == 0 ? 0 : i - 1];
        // The offset +5, +5 is the middle of a 10-pixel face.
        EXPECT_TRUE(Near(BmpPixel(bmp, entries[i].face->x + 5, entries[i].face->y + 5), want, 2))
            << i;
    }
}

// A wide avatar read from its file keeps its proportions until it is drawn: cover shows its
// middle third, stretch all three, whatever size the file is decoded at.
TEST(StyledFolderTest, AWideAvatarIsCutFromItsMiddleOrStretchedAsAsked) {
    const Rgb red{220, 20, 20}, green{20, 200, 20}, blue{20, 20, 220};
    struct Case {
        const char* fit;
        Rgb left, middle, right;  // near the face's edges and at its centre
    };
    // Cover fills the square from the middle third, so all three samples are green; stretch
    // squeezes all three bands into it.
    const Case cases[] = {{"cover", green, green, green}, {"stretch", red, green, blue}};
    // The image is 3:1, 100 or 600 rows high, so it is decoded at two very different sizes.
    for (const int width : {300, 1800}) {  // read whole, and reduced as its rows come
        TempFolder pictures, work;
        WriteBytes(pictures.path() / "wide.png",
                   picture::testing::EncodePng(width, width / 3, [&](int x, int) {
                       // Red for the left third, green for the middle and blue for the right.
                       return x < width / 3 ? red : x < 2 * width / 3 ? green : blue;
                   }));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(width) + " " + c.fit);
            // Each case writes over the same output.
            const auto output = work.path() / "g.bmp";
            const Outcome run = RunCollage(
                work, {"--from-dir", pictures.path().string(), "--per-row", "1", "--size", "60",
                       "--fit", c.fit, "--margin", "0", "--output", output.string()});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::vector<std::uint8_t> bmp = ReadBytes(output);
            // Under stretch each band is 20 pixels wide: x = 4 falls in red (0–19), 30 in green
            // and 55 in blue (40–59). The tolerance of 12 allows for blending near the band edges.
            EXPECT_TRUE(Near(BmpPixel(bmp, 4, 30), c.left, 12));
            EXPECT_TRUE(Near(BmpPixel(bmp, 30, 30), c.middle, 12));
            EXPECT_TRUE(Near(BmpPixel(bmp, 55, 30), c.right, 12));
        }
    }
}

// One refusal to provoke: how many unreadable files the folder holds, the flags added to the
// common ones, and a piece of the expected stderr.
struct RefusalCase {
    const char* label;
    int files;
    std::vector<std::string> args;
    std::string message;  // a part of stderr
};

// A picture no layout can hold is refused, saying what would fit, before a file is read.
TEST(StyledFolderTest, APictureThatCannotBeMadeIsRefusedBeforeAnyFileIsRead) {
    const RefusalCase cases[] = {
        {"gap wider than a picture", 1, {"--gap", "5000"}, "a row holds at most 7 faces"},
        {"margin wider than a picture",
         1,
         {"--margin", "20000", "--per-row", "1"},
         "the margin may be at most 16313"},
        {"width too narrow for one face",
         1,
         {"--width", "50", "--margin", "30"},
         "the width must be at least 160"},
        {"too tall",
         40,
         {"--style", "poster", "--per-row", "1", "--size", "1000"},
         "a picture holds at most 28 rows"},
        {"too tall for WebP",
         20,
         {"--names", "--per-row", "1", "--size", "1000", "--format", "webp"},
         "WebP holds at most 16383 pixels a side"},
    };
    for (const RefusalCase& c : cases) {
        TempFolder pictures, work;
        for (int i = 0; i < c.files; ++i) {
            // Unreadable files: reading any of them would be reported.
            std::filesystem::create_symlink("/nonexistent", pictures.path() / std::to_string(i));
        }
        const auto output = work.path() / "never.png";
        std::vector<std::string> args = {"--from-dir", pictures.path().string(), "--output",
                                         output.string()};
        // The case's flags go after the common ones.
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = RunCollage(work, args);
        // Status 2 is a refusal, as opposed to a failure while making the picture.
        EXPECT_EQ(run.status, 2) << c.label << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        EXPECT_EQ(run.err.find("cannot read"), std::string::npos) << c.label << ": " << run.err;
        // The refusal must be exactly one line of stderr.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.label;
        // Nothing is written to work, not even a partial output.
        EXPECT_TRUE(work.Entries().empty()) << c.label;
    }
}

// The longest argument the system passes (128 KiB) as a title: a picture with the title cut.
TEST(StyledFolderTest, TheLongestTitleAnArgumentCanHoldIsCut) {
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.png", SolidPng(8, 8, {1, 2, 3}));
    const auto output = work.path() / "t.png";
    // "长" is 3 bytes in UTF-8. Starting from the 8-byte prefix, the loop stops at 8 + 3 × 43687 =
    // 131069 bytes, so with the terminating NUL the argument is 131070 bytes, just under 128 KiB.
    std::string title = "--title=";
    while (title.size() + 3 < 128 * 1024) {
        title += "长";
    }
    const Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), title,
                                          "--per-row", "4", "--output", output.string()});
    // Only the start of stderr is shown, since it may echo the huge title.
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 300);
    EXPECT_TRUE(std::filesystem::file_size(output) > 0);
}

// What the picture cannot show as asked is said on stderr, quiet or not: a title that two lines
// cannot hold, and names drawn as boxes for want of any font.
TEST(StyledFolderTest, TextThatCannotBeDrawnAsAskedIsSaidEvenQuietly) {
    TempFolder pictures, work;
    // A Chinese file name, so the caption needs a font with CJK glyphs.
    WriteBytes(pictures.path() / "张三.png", SolidPng(8, 8, {1, 2, 3}));
    const auto output = work.path() / "t.png";
    // Three hundred Ws do not fit on two lines of a picture one 60-pixel face wide, even with -q.
    const Outcome cut =
        RunCollage(work, {"--from-dir", pictures.path().string(), "--names", "-q", "--size", "60",
                          "--title=" + std::string(300, 'W'), "--output", output.string()});
    ASSERT_EQ(cut.status, 0) << cut.err;
    EXPECT_NE(cut.err.find("even on two lines; drawn cut: WWW"), std::string::npos) << cut.err;
    // With the system's fonts, the name is drawn properly and no box warning appears.
    EXPECT_EQ(cut.err.find("boxes"), std::string::npos) << cut.err;

    const auto config = work.path() / "no-fonts.conf";
    // A fontconfig file that names a cache folder but no font folders, so the child process finds
    // no fonts.
    const std::string text = "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                             (work.path() / "cache").string() + "</cachedir></fontconfig>\n";
    WriteBytes(config, std::vector<std::uint8_t>(text.begin(), text.end()));
    const char* before = std::getenv("FONTCONFIG_FILE");
    const std::string saved = before ? before : "";
    ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
    const Outcome boxes = RunCollage(work, {"--from-dir", pictures.path().string(), "--names", "-q",
                                            "--output", output.string()});
    // Restored before any ASSERT can return early, so later tests never see the empty font
    // configuration.
    before ? ::setenv("FONTCONFIG_FILE", saved.c_str(), 1) : ::unsetenv("FONTCONFIG_FILE");
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    EXPECT_NE(boxes.err.find("drawn as boxes"), std::string::npos) << boxes.err;
}

// Counts matches, overlapping ones included, since each search resumes one byte after the last
// match.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The page links the picture and each file by names relative to its own folder, with every
// name escaped; its rectangles are the report's faces.
TEST(StyledFolderTest, ThePageLinksThePictureAndEachFaceEscaped) {
    TempFolder root;
    // A space and an ampersand in the folder name test both the URL escaping of the links and the
    // HTML escaping of the title.
    const auto pictures = root.path() / "pics & more";
    const auto out = root.path() / "out";
    const auto pages = root.path() / "pages";
    // The page sits in its own folder, so its links must climb out with "../".
    for (const auto& folder : {pictures, out, pages}) {
        std::filesystem::create_directory(folder);
    }
    // Names with HTML-special and URL-reserved characters.
    const std::string names[] = {"a&b", "<i>\"q\"'", "100%", "x#y?"};
    for (const std::string& name : names) {
        WriteBytes(pictures / (name + ".png"), SolidPng(8, 8, {9, 9, 9}));
    }
    const auto output = out / "group pic.png";
    const auto report = out / "r.jsonl";
    const auto page = pages / "p.html";

    const Outcome run = RunCollage(
        root, {"--from-dir", pictures.string(), "--names", "--size", "30", "--gap", "4", "--report",
               report.string(), "--html", page.string(), "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = ReadText(page);
    // The path runs from pages to out, with the space percent-coded.
    EXPECT_NE(html.find("<img src=\"../out/group%20pic.png\""), std::string::npos) << html;
    EXPECT_NE(html.find("<title>pics &amp; more</title>"), std::string::npos) << html;
    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    ASSERT_EQ(entries.size(), 4u);
    // The files in byte order of their names: '1' < '<' < 'a' < 'x'.
    const std::string titles[] = {"100%", "&lt;i&gt;&quot;q&quot;&#39;", "a&amp;b", "x#y?"};
    // URL coding, by contrast, turns % into %25, # into %23 and ? into %3F.
    const std::string links[] = {"100%25.png", "%3Ci%3E%22q%22%27.png", "a%26b.png",
                                 "x%23y%3F.png"};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(entries[i].face);
        const picture::PixelRect& f = *entries[i].face;
        // An area gives its corners as x1,y1,x2,y2, taken from the report's rectangle.
        const std::string area =
            "<area coords=\"" + std::to_string(f.x) + "," + std::to_string(f.y) + "," +
            std::to_string(f.x + f.width) + "," + std::to_string(f.y + f.height) +
            "\" href=\"../pics%20%26%20more/" + links[i] + "\" title=\"" + titles[i] + "\"";
        EXPECT_NE(html.find(area), std::string::npos) << area << "\n" << html;
    }
    // One area per face, none for anything else.
    EXPECT_EQ(Count(html, "<area "), 4u);
    // The name <i>"q"' must never appear raw, or it would open an HTML tag.
    EXPECT_EQ(html.find("<i>"), std::string::npos);
}

// Outputs that are one file are refused before anything is read; a page that cannot be written
// fails the run, but the picture stays.
TEST(StyledFolderTest, ThePageIsNeitherThePictureNorTheReportAndItsFailureKeepsThePicture) {
    TempFolder pictures, work;
    for (int i = 0; i < 40; ++i) {
        WriteBytes(pictures.path() / ("p" + std::to_string(i) + ".png"), SolidPng(4, 4, {1, 2, 3}));
    }
    const std::string picture = (work.path() / "g.bmp").string();
    const std::string report = (work.path() / "r.jsonl").string();
    // The page is first the picture's path, then the report's; each clash must name the other
    // flag.
    for (const auto& [page, other] :
         {std::pair{picture, "--output"}, std::pair{report, "--report"}}) {
        const Outcome run =
            RunCollage(work, {"--from-dir", pictures.path().string(), "--names", "--report", report,
                              "--html", page, "--output", picture});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(std::string("are the same file")), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(other), std::string::npos) << run.err;
        // A clash is found before anything is written.
        EXPECT_TRUE(work.Entries().empty());
    }

    // The picture (4 x 4 faces of 4 pixels, 274 bytes) fits under the size limit, the page of
    // forty links does not.
    const std::string page = (work.path() / "p.html").string();
    // 2048 is the size limit named in the comment above: the picture fits under it, and the page
    // does not.
    const Outcome run = RunCollage(work,
                                   {"--from-dir", pictures.path().string(), "--size", "4",
                                    "--per-row", "10", "--html", page, "--output", picture},
                                   2048);
    // Status 1 means the run failed while writing, unlike the status 2 refusals above.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("cannot write the page " + page), std::string::npos) << run.err;
    // The picture is kept and no partial page is left behind.
    EXPECT_EQ(work.Entries(), std::vector<std::string>{"g.bmp"});
}

}  // namespace
}  // namespace cli
