// The mosaic and the filled shape made by the front end from folders and from the sample forum:
// every member once where the report says, the target's colours where they belong.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/run_collage.h"
#include "tests/cli/styled_test_support.h"
#include "tests/picture/test_pictures.h"
#include "tests/support/test_forum.h"

namespace cli {
namespace {

using picture::testing::EncodeJpeg;
using picture::testing::ReadBytes;
using picture::testing::ReadText;
using picture::testing::Rgb;
using picture::testing::SolidJpeg;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::BmpPixel;
using testing::Near;
using testing::Outcome;
using testing::ReadReport;
using testing::ReportEntry;
using testing::RunCollage;

// The two target colours are far apart in every channel, so a face is never near both, and the
// checks that match a pixel to one of them cannot confuse red with blue.
constexpr Rgb kRed{230, 20, 20}, kBlue{20, 30, 220}, kWhite{255, 255, 255};

// A folder of faces of the given colours, named in order.
std::vector<Rgb> WriteFaces(const std::filesystem::path& folder, const std::vector<Rgb>& colours) {
    std::filesystem::create_directory(folder);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string number = std::to_string(i);
        // Pads the index to three digits, so names sort in creation order: 7 becomes "007.jpg" and
        // 23 becomes "023.jpg". From 1000 on, min caps the padding at zero. The link checks below
        // rely on these names.
        WriteBytes(folder / (std::string(3 - std::min<std::size_t>(3, number.size()), '0') +
                             number + ".jpg"),
                   SolidJpeg(20, 20, colours[i]));
    }
    // Returns the colours it was given, so a caller can write the folder and keep the list in one
    // statement.
    return colours;
}

// Each entry's face shows its file's colour all over, and no two faces overlap.
void ExpectFacesTrue(const std::vector<std::uint8_t>& bmp, const std::vector<ReportEntry>& entries,
                     const std::vector<Rgb>& colours) {
    // Holds the top-left corners already seen. A second face at the same corner makes insert
    // report false, which fails the check.
    std::set<std::pair<int, int>> corners;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(entries[i].face) << i;
        const picture::PixelRect face = *entries[i].face;
        EXPECT_TRUE(corners.insert({face.x, face.y}).second) << "two faces at " << face.x;
        // Probes one pixel in from the top-left and from the bottom-right of the face rectangle. A
        // face drawn smaller than its rectangle, or a neighbour reaching into it, then shows the
        // wrong colour at one of the two probes.
        for (const auto& [dx, dy] : {std::pair{1, 1}, {face.width - 2, face.height - 2}}) {
            EXPECT_TRUE(Near(BmpPixel(bmp, face.x + dx, face.y + dy), colours[i], 4)) << i;
        }
    }
}

// Left half red, right half blue: the red faces go left, the blue ones right.
TEST(MosaicTest, FacesGoWhereTheTargetHasTheirColours) {
    TempFolder work;
    std::vector<Rgb> colours;
    for (int i = 0; i < 24; ++i) {
        // Every third face is red: indices 0, 3, …, 21.
        colours.push_back(i % 3 == 0 ? kRed : kBlue);
    }
    // Eight red and sixteen blue; a target a third red, 3:2 wide, so 24 faces make 6 x 4 cells.
    WriteFaces(work.path() / "faces", colours);
    WriteBytes(work.path() / "target.jpg",
               EncodeJpeg(60, 40, [](int x, int) { return x < 20 ? kRed : kBlue; }));
    const auto output = work.path() / "m.bmp";
    const auto report = work.path() / "r.jsonl";
    const auto page = work.path() / "m.html";
    // The shift and the blend are 0, so the faces keep their own colours and ExpectFacesTrue can
    // compare them with the file colours.
    const Outcome run =
        RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--mosaic",
                          (work.path() / "target.jpg").string(), "--shift", "0", "--blend", "0",
                          "--size", "10", "--report", report.string(), "--html", page.string(),
                          "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    // 6 columns of 10 pixels by 4 rows of 10 pixels.
    EXPECT_EQ(testing::BmpWidth(bmp), 60);
    EXPECT_EQ(testing::BmpHeight(bmp), 40);
    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    // There is one report entry per face file, in file order. ExpectFacesTrue pairs entry i with
    // colours[i].
    ASSERT_EQ(entries.size(), colours.size());
    ExpectFacesTrue(bmp, entries, colours);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Columns 0 and 1 cover x 0 to 19, which is the red third. That is 2 columns by 4 rows, 8
        // cells, exactly as many as the red faces. So a face is in those columns if and only if it
        // is red.
        EXPECT_EQ(*entries[i].column < 2, i % 3 == 0) << i;
    }
    // Each face once: no list of cells.
    EXPECT_EQ(ReadText(report).find("\"cells\""), std::string::npos);
    // The page links each face to its file.
    const std::string html = ReadText(page);
    // The links are relative to the page, which sits beside the faces folder, and the first and
    // last file names both appear.
    EXPECT_NE(html.find("href=\"faces/000.jpg\""), std::string::npos) << html;
    EXPECT_NE(html.find("href=\"faces/023.jpg\""), std::string::npos);

    // The same picture through the standard output, as a filter.
    const Outcome piped =
        RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--mosaic",
                          (work.path() / "target.jpg").string(), "--shift", "0", "--blend", "0",
                          "--size", "10", "--format", "bmp", "--output", "-", "--quiet"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // The piped bytes must equal the written file byte for byte. The same inputs must give the
    // same picture whichever way it is written.
    EXPECT_EQ(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()), bmp);
}

// The cells a report line lists under "cells", as row * columns + column; none without the field.
std::optional<std::vector<int>> ReportedCells(const std::string& line, int columns) {
    // Without the key the line lists no cells. Callers treat nullopt as a failed check, not as an
    // empty list.
    const std::size_t at = line.find("\"cells\":[");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::vector<int> cells;
    // Takes the text from the key up to the first ']' after it. The cell objects hold no ']', so
    // this is the whole list.
    const std::string list = line.substr(at, line.find(']', at) - at);
    // The pattern requires these six keys in this order with no blanks. A cell written any other
    // way is not matched and is missing from the result.
    const std::regex cell(
        R"(\{"row":(\d+),"column":(\d+),"x":(\d+),"y":(\d+),"width":(\d+),"height":(\d+)\})");
    for (auto match = std::sregex_iterator(list.begin(), list.end(), cell);
         match != std::sregex_iterator(); ++match) {
        const int row = std::stoi((*match)[1]), column = std::stoi((*match)[2]);
        const int size = std::stoi((*match)[5]);
        // Each cell's pixel position must be its grid position times the cell size. Row 2, column
        // 3 at size 6 must be at x 18, y 12, so the cells tile without gaps.
        EXPECT_EQ(std::stoi((*match)[3]), column * size);
        EXPECT_EQ(std::stoi((*match)[4]), row * size);
        // Numbers cells in reading order. With 5 columns, row 2, column 3 is 13, the same
        // numbering the test's cell loops use. Matches come in text order, so the list keeps the
        // report's order.
        cells.push_back(row * columns + column);
    }
    return cells;
}

// Each face in up to three cells, never touching its copies; the spare cells show the target.
// The report lists every cell of each face, the first also as its row, column and face.
TEST(MosaicTest, RepeatedFacesNeverSideBySide) {
    TempFolder work;
    const std::vector<Rgb> colours = WriteFaces(work.path() / "faces", {{250, 0, 0},
                                                                        {0, 250, 0},
                                                                        {0, 0, 250},
                                                                        {250, 250, 0},
                                                                        {0, 250, 250},
                                                                        {250, 0, 250},
                                                                        {120, 60, 0}});
    // A grey target is far from every face colour, so a spare cell can be told from a face.
    WriteBytes(work.path() / "target.png", picture::testing::SolidPng(50, 50, {128, 128, 128}));
    const auto output = work.path() / "m.bmp";
    const Outcome run = RunCollage(work, {"--from-dir", (work.path() / "faces").string(),
                                          "--mosaic",   (work.path() / "target.png").string(),
                                          "--repeat",   "3",
                                          "--distance", "2",
                                          "--shift",    "0",
                                          "--blend",    "0",
                                          "--size",     "6",
                                          "--report",   (work.path() / "r.jsonl").string(),
                                          "--html",     (work.path() / "m.html").string(),
                                          "--output",   output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    // 21 copies on the square target: 5 x 5 cells, four of them spare.
    ASSERT_EQ(testing::BmpWidth(bmp), 30);
    ASSERT_EQ(testing::BmpHeight(bmp), 30);
    // Holds the face index per cell in reading order; -1 means no face colour was found at the
    // cell's centre.
    std::vector<int> faceAt(25, -1);
    int spare = 0;
    for (int cell = 0; cell < 25; ++cell) {
        // Samples each 6-pixel cell at its centre. Cell 13 is column 3, row 2, so the sample is at
        // x 21, y 15.
        const Rgb pixel = BmpPixel(bmp, cell % 5 * 6 + 3, cell / 5 * 6 + 3);
        for (std::size_t face = 0; face < colours.size(); ++face) {
            // The seven colours are far apart, so at most one lies within 6 of the sample.
            if (Near(pixel, colours[face], 6)) {
                faceAt[std::size_t(cell)] = int(face);
            }
        }
        if (faceAt[std::size_t(cell)] < 0) {
            EXPECT_TRUE(Near(pixel, {128, 128, 128}, 3)) << "cell " << cell;
            ++spare;
        }
    }
    EXPECT_EQ(spare, 4);
    for (int cell = 0; cell < 25; ++cell) {
        for (int other = cell + 1; other < 25; ++other) {
            // The test uses the larger of the column and row gaps. The pair of cells 0 and 6, at
            // (0,0) and (1,1), gives 1, so a diagonal neighbour counts as touching just as a side
            // neighbour does.
            const int across = std::abs(cell % 5 - other % 5),
                      down = std::abs(cell / 5 - other / 5);
            if (faceAt[std::size_t(cell)] >= 0 &&
                faceAt[std::size_t(cell)] == faceAt[std::size_t(other)]) {
                EXPECT_GE(std::max(across, down), 2) << "cells " << cell << " and " << other;
            }
        }
    }
    const std::string report = ReadText(work.path() / "r.jsonl");
    const std::vector<ReportEntry> entries = ReadReport(report);
    ASSERT_EQ(entries.size(), colours.size());
    // Reads the raw report lines beside the parsed entries, assuming one line per member in member
    // order.
    std::istringstream lines(report);
    std::string line;
    for (std::size_t face = 0; face < colours.size() && std::getline(lines, line); ++face) {
        std::vector<int> drawn;
        for (int cell = 0; cell < 25; ++cell) {
            if (faceAt[std::size_t(cell)] == int(face)) {
                drawn.push_back(cell);
            }
        }
        const std::optional<std::vector<int>> listed = ReportedCells(line, 5);
        ASSERT_TRUE(listed) << line;
        // drawn is built in ascending cell order, so this also requires the report to list each
        // face's cells in reading order.
        EXPECT_EQ(*listed, drawn) << line;
        ASSERT_FALSE(drawn.empty());
        // The entry's own row and column must name the first of its cells.
        EXPECT_EQ(*entries[face].row * 5 + *entries[face].column, drawn.front()) << line;
    }
    // The page links every copy of a face to its file, each marked as the same member.
    const std::string html = ReadText(work.path() / "m.html");
    for (int cell = 0; cell < 25; ++cell) {
        const int face = faceAt[std::size_t(cell)];
        // The cell's top-left corner in pixels, from the same numbering as faceAt.
        const int x = cell % 5 * 6, y = cell / 5 * 6;
        const std::string area = "<area coords=\"" + std::to_string(x) + "," + std::to_string(y) +
                                 "," + std::to_string(x + 6) + "," + std::to_string(y + 6) + "\"";
        if (face < 0) {
            // A spare cell shows the target and must have no clickable area.
            EXPECT_EQ(html.find(area), std::string::npos) << "spare cell " << cell;
            continue;
        }
        // All face indices here are 0 to 6, a single digit, so "00" plus the index gives the file
        // names WriteFaces made.
        const std::string link = area + " href=\"faces/00" + std::to_string(face) +
                                 ".jpg\" data-member=\"" + std::to_string(face) + "\"";
        EXPECT_NE(html.find(link), std::string::npos) << link << "\n" << html;
    }
}

// Each shape: the faces, each once in member order, inside; the background outside.
TEST(MosaicTest, FilledShapesHoldEveryFaceOnce) {
    TempFolder work;
    std::vector<Rgb> colours;
    for (int i = 0; i < 40; ++i) {
        // Every colour is distinct and in range: red runs 0 to 234 and green runs 200 down to 44.
        colours.push_back({std::uint8_t(i * 6), std::uint8_t(200 - i * 4), 90});
    }
    WriteFaces(work.path() / "faces", colours);
    // A mask: a dark ring on white.
    WriteBytes(work.path() / "ring.jpg", EncodeJpeg(64, 64, [](int x, int y) {
                   // Dark where the distance from the centre (32, 32) lies between 14 and 30
                   // pixels. The dark ring is the inside of the mask.
                   const int r2 = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                   return r2 < 30 * 30 && r2 > 14 * 14 ? Rgb{0, 0, 0} : kWhite;
               }));
    const std::string mask = "mask:" + (work.path() / "ring.jpg").string();
    for (const std::string& shape : {std::string("heart"), std::string("circle"),
                                     std::string("star"), std::string("text:2026"), mask}) {
        // Each shape writes the same output and report, replacing the last.
        const auto output = work.path() / "s.bmp";
        const auto report = work.path() / "s.jsonl";
        const Outcome run =
            RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--fill", shape,
                              "--size", "8", "--background", "#102030", "--report", report.string(),
                              "--output", output.string()});
        ASSERT_EQ(run.status, 0) << shape << ": " << run.err;
        const std::vector<std::uint8_t> bmp = ReadBytes(output);
        const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
        ASSERT_EQ(entries.size(), colours.size()) << shape;
        ExpectFacesTrue(bmp, entries, colours);
        // Member order: reading order of the cells.
        for (std::size_t i = 1; i < entries.size(); ++i) {
            EXPECT_LT(std::pair(*entries[i - 1].row, *entries[i - 1].column),
                      std::pair(*entries[i].row, *entries[i].column))
                << shape;
        }
        // Every other cell is the background, and there are some.
        std::set<std::pair<int, int>> faces;
        for (const ReportEntry& entry : entries) {
            faces.insert({entry.face->x, entry.face->y});
        }
        int background = 0;
        // Steps over the top-left corners of the 8-pixel cells and samples their centres. Any cell
        // without a face must be exactly #102030, and at least five such cells must exist.
        for (int y = 0; y < testing::BmpHeight(bmp); y += 8) {
            for (int x = 0; x < testing::BmpWidth(bmp); x += 8) {
                if (!faces.contains({x, y})) {
                    EXPECT_TRUE(Near(BmpPixel(bmp, x + 4, y + 4), {0x10, 0x20, 0x30}, 0))
                        << shape << " at " << x << "," << y;
                    ++background;
                }
            }
        }
        EXPECT_GT(background, 4) << shape;
        // A few digits over 40 cells or a thin ring have strokes too narrow to read; a heart or
        // a circle has none.
        const bool narrow = run.err.find("narrower than 3") != std::string::npos;
        if (shape == "heart" || shape == "circle") {
            EXPECT_FALSE(narrow) << run.err;
        } else if (shape != "star") {
            EXPECT_TRUE(narrow) << run.err;
        }
    }
}

// A shape combined with a target: only the shape's cells are matched, the rest is background.
TEST(MosaicTest, ShapeOfATargetsFaces) {
    TempFolder work;
    std::vector<Rgb> colours(12, kBlue);
    // Two red faces among ten blue. The target's top half is red, so the red faces should be
    // matched to the top of the circle.
    colours[0] = colours[5] = kRed;
    WriteFaces(work.path() / "faces", colours);
    WriteBytes(work.path() / "target.jpg",
               EncodeJpeg(40, 40, [](int, int y) { return y < 20 ? kRed : kBlue; }));
    const auto output = work.path() / "m.bmp";
    const auto report = work.path() / "r.jsonl";
    const Outcome run =
        RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--mosaic",
                          (work.path() / "target.jpg").string(), "--fill", "circle", "--shift", "0",
                          "--blend", "0", "--size", "10", "--background", "000000", "--report",
                          report.string(), "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::uint8_t> bmp = ReadBytes(output);
    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    ASSERT_EQ(entries.size(), colours.size());
    ExpectFacesTrue(bmp, entries, colours);
    // The corners are outside the circle; the red faces take the top of it.
    EXPECT_TRUE(Near(BmpPixel(bmp, 1, 1), {0, 0, 0}, 0));
    const int middle = testing::BmpHeight(bmp) / 2;
    EXPECT_LT(entries[0].face->y, middle);
    EXPECT_LT(entries[5].face->y, middle);
}

// A file that is no picture: a white face, or with --missing leave-out no face and no cell.
TEST(MosaicTest, MissingFacesFollowMissing) {
    TempFolder work;
    WriteFaces(work.path() / "faces", {kRed, kBlue, kRed});
    // A file whose content is not a picture. As "999.jpg" it sorts after the three faces, so it is
    // entry 3.
    WriteBytes(work.path() / "faces" / "999.jpg", {'n', 'o', 't'});
    WriteBytes(work.path() / "target.png", picture::testing::SolidPng(20, 20, {200, 60, 60}));
    for (const char* missing : {"white", "leave-out"}) {
        const auto output = work.path() / "m.bmp";
        const auto report = work.path() / "r.jsonl";
        const Outcome run =
            RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--mosaic",
                              (work.path() / "target.png").string(), "--missing", missing,
                              "--shift", "0", "--blend", "0", "--size", "10", "--report",
                              report.string(), "--output", output.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
        // The unreadable file keeps its report line under both settings.
        ASSERT_EQ(entries.size(), 4u);
        const std::vector<std::uint8_t> bmp = ReadBytes(output);
        if (std::string(missing) == "white") {
            // With "white" it is drawn: the centre of its 10-pixel face is pure white.
            ASSERT_TRUE(entries[3].face);
            EXPECT_TRUE(
                Near(BmpPixel(bmp, entries[3].face->x + 5, entries[3].face->y + 5), kWhite, 0));
        } else {
            // With "leave-out" it has neither a face rectangle nor a place in the grid.
            EXPECT_FALSE(entries[3].face);
            EXPECT_FALSE(entries[3].row);
        }
        // Four faces or three on a square target: 2 x 2 cells either way.
        EXPECT_EQ(testing::BmpWidth(bmp), 20);
        EXPECT_EQ(testing::BmpHeight(bmp), 20);
    }
    // With --repeat the member left out lists no cells, the others both of theirs.
    const auto report = work.path() / "r.jsonl";
    // Three readable faces, each repeated twice, at distance 1. The unreadable member is still
    // left out.
    const Outcome run =
        RunCollage(work, {"--from-dir", (work.path() / "faces").string(), "--mosaic",
                          (work.path() / "target.png").string(), "--missing", "leave-out",
                          "--repeat", "2", "--distance", "1", "--size", "10", "--report",
                          report.string(), "--output", (work.path() / "r.bmp").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(ReadText(report));
    std::vector<std::size_t> listed;
    for (std::string line; std::getline(lines, line);) {
        const std::optional<std::vector<int>> cells = ReportedCells(line, 3);
        // Every line must carry the cells field, the left-out member's included, even if its list
        // is empty.
        ASSERT_TRUE(cells) << line;
        listed.push_back(cells->size());
    }
    EXPECT_EQ(listed, (std::vector<std::size_t>{2, 2, 2, 0}));
}

TEST(MosaicTest, UsageErrorsBeforeAnythingIsRead) {
    TempFolder work;
    WriteFaces(work.path() / "faces", {kRed});
    WriteBytes(work.path() / "notes.txt", {'n', 'o'});
    const std::string faces = (work.path() / "faces").string();
    const std::string out = (work.path() / "o.png").string();
    const std::string notes = (work.path() / "notes.txt").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Several cases name the not-yet-written output as the target. Their expected messages are
    // about other options, so those checks must come before the target is read.
    const Case cases[] = {
        {{"--mosaic", notes}, "not a picture"},
        {{"--mosaic", (work.path() / "none.png").string()}, "cannot read"},
        {{"--shift", "10"}, "need --mosaic or --fill"},
        {{"--fill", "heart", "--shift", "10"}, "need --mosaic"},
        {{"--mosaic", out, "--shift", "101"}, "--shift takes a percentage"},
        {{"--mosaic", out, "--distance", "2"}, "--distance needs --repeat"},
        {{"--mosaic", out, "--names"}, "take no names"},
        {{"--fill", "square"}, "--fill takes heart"},
        {{"--fill", "circle", "--per-row", "4"}, "no --per-row"},
        {{"--fill", "mask:" + notes}, "not a picture"},
        {{"--fill", "text:  "}, "no inside"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--from-dir", faces, "--output", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = RunCollage(work, args);
        // Status 2 marks a usage error. Every case has at least two arguments, so c.args[1]
        // exists.
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Every case fails, so the output file must never be created.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

class MosaicForumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("MOSARO_FORUM_HOST", mosaro_test::Forum().HostAndPort().c_str(), 1);
        mosaro_test::Forum().TakeRequests();
    }
    // Clears the variable so later tests do not reach the test forum.
    void TearDown() override { ::unsetenv("MOSARO_FORUM_HOST"); }
};

// The members of a real harvest, each once, the page linking each face to its panel; a target
// that is no picture stops the run before any request.
TEST_F(MosaicForumTest, EveryMemberOnceAndNoRequestForABadTarget) {
    TempFolder work;
    WriteBytes(work.path() / "target.png", picture::testing::SolidPng(40, 20, {30, 160, 60}));
    const auto output = work.path() / "m.png";
    const auto report = work.path() / "r.jsonl";
    const auto page = work.path() / "m.html";
    // With no cache, the run must fetch from the forum, so the request log is meaningful.
    const Outcome run =
        RunCollage(work, {"--forum", "合影", "--pages", "1", "--no-cache", "--mosaic",
                          (work.path() / "target.png").string(), "--size", "16", "--report",
                          report.string(), "--html", page.string(), "--output", output.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ReportEntry> entries = ReadReport(ReadText(report));
    ASSERT_EQ(entries.size(), 20u);
    // No two members share a grid cell.
    std::set<std::pair<long long, long long>> cells;
    for (const ReportEntry& entry : entries) {
        ASSERT_TRUE(entry.row && entry.column);
        EXPECT_TRUE(cells.insert({*entry.row, *entry.column}).second);
    }
    const picture::testing::DecodedPng png = picture::testing::DecodePng(ReadBytes(output));
    ASSERT_TRUE(png.error.empty()) << png.error;
    // 20 members on a 2:1 target: 6 x 4 cells (one row short of four spare), 16 pixels each.
    EXPECT_EQ(png.width, 6 * 16);
    EXPECT_EQ(png.height, 4 * 16);
    const std::string html = ReadText(page);
    // Each member's face corner must appear as the start of some area's coords in the page.
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [&](const ReportEntry& entry) {
                                return html.find("coords=\"" + std::to_string(entry.face->x) + "," +
                                                 std::to_string(entry.face->y)) !=
                                       std::string::npos;
                            }),
              20)
        << html;
    // Drops the first run's requests, so the emptiness check below sees only the refused run.
    mosaro_test::Forum().TakeRequests();

    // Four bytes that are no picture.
    WriteBytes(work.path() / "bad.png", {'P', 'K', 3, 4});
    const Outcome refused = RunCollage(
        work, {"--forum", "合影", "--pages", "1", "--no-cache", "--mosaic",
               (work.path() / "bad.png").string(), "--output", (work.path() / "n.png").string()});
    EXPECT_EQ(refused.status, 2) << refused.err;
    // The refused run made no request at all, so the target was checked before any harvest.
    EXPECT_TRUE(mosaro_test::Forum().TakeRequests().empty());
}

}  // namespace
}  // namespace cli
