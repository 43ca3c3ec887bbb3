// The page's links and texts: where the picture and the faces lead, how far a hostile name can
// reach into the page and the report.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/bounded_text.h"
#include "cli/harvest_report.h"
#include "cli/html_page.h"
#include "cli/page_links.h"
#include "cli/picture_tiles.h"
#include "picture/decode/decode_image.h"
#include "picture/image.h"
#include "tests/cli/run_collage.h"
#include "tests/picture/test_pictures.h"

namespace cli {
namespace {

namespace fs = std::filesystem;
using picture::testing::ReadText;
using picture::testing::SolidPng;
using picture::testing::TempFolder;
using picture::testing::WriteBytes;
using testing::Outcome;
using testing::RunCollage;

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The member's home page keeps the name as the forum coded it and codes what would end the
// value or the address.
TEST(PageTest, MemberHomeAddressCodesWhatAQueryValueCannotHold) {
    struct Case {
        std::string forumName, un;
    };
    const Case cases[] = {
        {"%D5%C5%C8%FD19", "%D5%C5%C8%FD19"},  // 张三19 as the forum codes it
        {"fan_9DED.x-~", "fan_9DED.x-~"},
        {"a#b?c&d=e+f", "a%23b%3Fc%26d%3De%2Bf"},
        {"100%", "100%25"},
        {"%zz%4", "%25zz%254"},
        {"\xD5\xC5 \"<>'", "%D5%C5%20%22%3C%3E%27"},  // raw GBK, a blank, markup
        {"javascript:x/y", "javascript%3Ax%2Fy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemberHomeAddress("127.0.0.1:8080", c.forumName),
                  "http://127.0.0.1:8080/home/main?un=" + c.un)
            << c.forumName;
    }
    EXPECT_EQ(MemberHomeAddress("h\"><x", "a"), "http://h%22%3E%3Cx/home/main?un=a");
    // No link at all rather than one to somebody else.
    EXPECT_EQ(MemberHomeAddress("h", std::string(4096, 'a')), "");
    EXPECT_EQ(MemberHomeAddress(std::string(100'000, 'h'), "a"), "");
}

TEST(PageTest, BoundedTextCutsByCharactersAndSaysSo) {
    struct Case {
        std::string text;
        std::size_t characters;
        std::string want;
        bool cut;
    };
    const Case cases[] = {
        {"张三", 2, "张三", false},
        {"张三丰", 2, "张三…", true},
        {"ab\xFF", 3, "ab\xEF\xBF\xBD", false},  // a byte of no character becomes U+FFFD
        {"", 0, "", false},
        {std::string(5'000'000, 'x'), 3, "xxx…", true},
    };
    for (const Case& c : cases) {
        bool cut = !c.cut;
        EXPECT_EQ(BoundedText(c.text, c.characters, &cut), c.want) << c.text.substr(0, 20);
        EXPECT_EQ(cut, c.cut) << c.text.substr(0, 20);
    }
}

// Megabyte names and titles do not multiply into the page: each text is cut to a bound before
// it is written, and no markup of theirs survives the escaping.
TEST(PageTest, HostileNamesAndTitlesAreBoundedAndStayText) {
    const std::string hostile =
        "\"'></script><script>alert(1)</script>" + std::string(2 << 20, 'n');
    std::vector<FaceLink> faces;
    for (int i = 0; i < 4; ++i) {
        faces.push_back({{i * 10, 0, 10, 10}, hostile, ""});
    }
    PageContent content;
    content.title = hostile;
    content.about = hostile;
    content.pictureHref = "g.png";
    content.width = 40;
    content.height = 10;
    content.faces = faces;
    const std::string page = HtmlPage(content);
    content.title = content.about = "t";
    for (FaceLink& face : faces) {
        face.name = "n";
    }
    const std::size_t plain = HtmlPage(content).size();
    // Each of the 4 names in 2 attributes and the title in 6 places, at most their bounds.
    EXPECT_LT(page.size(), plain + 8 * 3 * kNameCharacters + 6 * 3 * kTitleCharacters);
    EXPECT_EQ(Count(page, "<script"), 1u);
    EXPECT_EQ(Count(page, "</script"), 1u);
    EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;nnn"),
              std::string::npos);
}

TEST(PageTest, TheReportBoundsNamesAndSaysWhenItCutOne) {
    harvest::MemberRecord member;
    member.name = std::string(2 << 20, 'x');
    const std::string line = ReportLine(member, MemberPlace{});
    EXPECT_LT(line.size(), 2048u);
    EXPECT_NE(line.find("\"name\":\"" + std::string(kNameCharacters, 'x') + "…\""),
              std::string::npos);
    EXPECT_NE(line.find("\"name_cut\":true"), std::string::npos);
    member.name = "%D5%C5";
    EXPECT_EQ(ReportLine(member, MemberPlace{}).find("name_cut"), std::string::npos);
}

// The picture's address is taken from where the page and the picture land, links followed.
TEST(PageTest, PictureLinkFromWhereThePageLands) {
    TempFolder root;
    const fs::path r = root.path();
    for (const char* folder : {"pics", "www/a/b", "elsewhere"}) {
        fs::create_directories(r / folder);
    }
    WriteBytes(r / "pics" / "g #1.png", SolidPng(2, 2, {1, 2, 3}));
    fs::create_symlink(r / "www" / "a" / "b" / "p.html", r / "link.html");
    fs::create_symlink(r / "www" / "a" / "b", r / "deep");
    fs::create_symlink(r / "pics" / "g #1.png", r / "elsewhere" / "g.png");
    struct Case {
        fs::path page, picture;
        std::string want;
    };
    const Case cases[] = {
        {r / "p.html", r / "pics" / "g #1.png", "pics/g%20%231.png"},
        {r / "link.html", r / "pics" / "g #1.png", "../../../pics/g%20%231.png"},
        {r / "deep" / "p.html", r / "pics" / "g #1.png", "../../../pics/g%20%231.png"},
        {r / "pics" / "p.html", r / "elsewhere" / "g.png", "g%20%231.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PictureHref(c.page.string(), c.picture.string()), c.want) << c.page;
    }
    // A device or a pipe is no file a page can show.
    ASSERT_EQ(::mkfifo((r / "fifo").c_str(), 0600), 0);
    for (const fs::path& device : {fs::path("/dev/null"), r / "fifo", r / "missing.png"}) {
        EXPECT_EQ(PictureHref((r / "p.html").string(), device.string()), "") << device;
    }
}

// With the address the page will be published at, the link preview's picture is the picture's
// own absolute address, resolved as a browser resolves the page's relative link.
TEST(PageTest, ThePublishedAddressMakesTheLinkPreviewAbsolute) {
    struct Case {
        std::string base, relative, want;
    };
    const Case cases[] = {
        {"https://x.org/a/b/p.html", "g.png", "https://x.org/a/b/g.png"},
        {"https://x.org/a/b/p.html?s=1#top", "../../pics/g%20%231.png",
         "https://x.org/pics/g%20%231.png"},
        {"http://x.org:8080", "g.png", "http://x.org:8080/g.png"},
        {"https://x.org/p.html", "../../../g.png", "https://x.org/g.png"},
        {"https://x.org/a/", "./g.png", "https://x.org/a/g.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolvedAddress(c.base, c.relative), c.want) << c.base << " " << c.relative;
    }

    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.png", SolidPng(8, 8, {200, 40, 40}));
    fs::create_directories(work.path() / "web");
    const fs::path page = work.path() / "web" / "index.html";
    const Outcome run =
        RunCollage(work, {"--from-dir", pictures.path().string(), "--html", page.string(),
                          "--page-address", "https://fans.example/2026/index.html", "--output",
                          (work.path() / "g.png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string html = ReadText(page);
    EXPECT_NE(
        html.find("<meta property=\"og:url\" content=\"https://fans.example/2026/index.html\">"),
        std::string::npos)
        << html;
    EXPECT_NE(html.find("<meta property=\"og:image\" content=\"https://fans.example/g.png\">"),
              std::string::npos)
        << html;
    // The page itself still links the picture relatively, to work wherever it is copied.
    EXPECT_NE(html.find("<img src=\"../g.png\""), std::string::npos) << html;
}

// A picture sent into a pipe, or to /dev/stdout, leaves the page without a picture link rather
// than with a made-up one.
TEST(PageTest, APictureThatIsNoFileGetsNoLink) {
    TempFolder pictures, work;
    for (int i = 0; i < 3; ++i) {
        WriteBytes(pictures.path() / ("p" + std::to_string(i) + ".png"), SolidPng(4, 4, {9, 9, 9}));
    }
    const std::string fifo = (work.path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread drain([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    });
    const std::string page = (work.path() / "p.html").string();
    Outcome run = RunCollage(work, {"--from-dir", pictures.path().string(), "--format", "png",
                                    "--html", page, "--output", fifo});
    drain.join();
    ASSERT_EQ(run.status, 0) << run.err;
    std::string html = ReadText(page);
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
    EXPECT_EQ(html.find("pipe\""), std::string::npos) << html;
    EXPECT_NE(html.find("不是网页能显示的文件"), std::string::npos);

    run = RunCollage(work, {"--from-dir", pictures.path().string(), "--format", "png", "--html",
                            page, "--output", "/dev/stdout"});
    ASSERT_EQ(run.status, 0) << run.err;
    html = ReadText(page);
    EXPECT_EQ(html.find("/dev/stdout\""), std::string::npos) << html;
    EXPECT_EQ(html.find("<img"), std::string::npos) << html;
}

// A picture past the phones' limit gets its tiles beside the page, put in place whole and
// replaced whole; a folder of that name that is not ours stops the tiles and fails the run, and
// the page then shows the picture whole.
TEST(PageTest, TilesOfALargePictureReplaceOnlyTheirOwnFolder) {
    std::string missing;
    if (!CanWriteTiles(missing)) {
        GTEST_SKIP() << missing;
    }
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.png", SolidPng(8, 8, {200, 40, 40}));
    const std::string page = (work.path() / "p.html").string();
    const fs::path tiles = work.path() / "p_files";
    // One face 4100 pixels square: 16.8 megapixels.
    const std::vector<std::string> args = {"--from-dir", pictures.path().string(),
                                           "--per-row",  "1",
                                           "--size",     "4100",
                                           "--html",     page,
                                           "--output",   (work.path() / "g.jpg").string()};
    fs::create_directory(tiles);
    WriteBytes(tiles / "mine.txt", {'m'});
    Outcome run = RunCollage(work, args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("is in the way"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(tiles / "mine.txt"), "m");
    std::string html = ReadText(page);
    EXPECT_NE(html.find("<div id=\"picture\""), std::string::npos);
    EXPECT_EQ(html.find("data-tiles=\""), std::string::npos);
    EXPECT_EQ(html.find("<script src"), std::string::npos);

    fs::remove_all(tiles);
    for (int time = 0; time < 2; ++time) {
        run = RunCollage(work, args);
        ASSERT_EQ(run.status, 0) << run.err;
        html = ReadText(page);
        EXPECT_NE(html.find("data-tiles=\"p_files/tiles_files/\""), std::string::npos);
        EXPECT_NE(html.find("<script src=\"p_files/openseadragon.min.js\">"), std::string::npos);
        EXPECT_TRUE(fs::exists(tiles / "tiles.dzi"));
        EXPECT_TRUE(fs::exists(tiles / "tiles_files" / "0" / "0_0.jpeg"));
        EXPECT_EQ(work.Entries(), (std::vector<std::string>{"g.jpg", "p.html", "p_files"}));
    }
}

// The tiles show the picture at every level: cut as a JPEG picture is written, they hold its
// face's colour from the full-size level, 9 x 9 tiles of 512 pixels with their borders, down to
// the level of one pixel; the descriptor names the picture's size.
TEST(PageTest, TilesShowThePictureAtEveryLevel) {
    std::string missing;
    if (!CanWriteTiles(missing)) {
        GTEST_SKIP() << missing;
    }
    TempFolder pictures, work;
    WriteBytes(pictures.path() / "a.png", SolidPng(8, 8, {200, 40, 40}));
    const std::string page = (work.path() / "p.html").string();
    const Outcome run = RunCollage(
        work, {"--from-dir", pictures.path().string(), "--per-row", "1", "--size", "4100", "--html",
               page, "--output", (work.path() / "g.jpg").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path tiles = work.path() / "p_files";
    EXPECT_NE(ReadText(tiles / "tiles.dzi").find("<Size Width=\"4100\" Height=\"4100\"/>"),
              std::string::npos);
    const fs::path levels = tiles / kTileLevels;
    std::size_t full = 0;
    for ([[maybe_unused]] const auto& tile : fs::directory_iterator(levels / "13")) {
        ++full;
    }
    EXPECT_EQ(full, 81u);
    EXPECT_FALSE(fs::exists(levels / "14"));
    struct Case {
        std::string tile;
        int width, height;
    };
    for (const Case& c :
         {Case{"13/0_0.jpeg", 511, 511}, Case{"13/4_7.jpeg", 512, 512}, Case{"13/8_8.jpeg", 21, 21},
          Case{"7/0_0.jpeg", 65, 65}, Case{"0/0_0.jpeg", 1, 1}}) {
        picture::Image image;
        ASSERT_TRUE(
            picture::decode::DecodeImage(picture::testing::ReadBytes(levels / c.tile), image))
            << c.tile;
        EXPECT_EQ(image.width, c.width) << c.tile;
        EXPECT_EQ(image.height, c.height) << c.tile;
        const std::size_t middle =
            (std::size_t(image.height / 2) * image.width + image.width / 2) * 3;
        EXPECT_NEAR(image.rgb[middle], 200, 6) << c.tile;
        EXPECT_NEAR(image.rgb[middle + 1], 40, 6) << c.tile;
        EXPECT_NEAR(image.rgb[middle + 2], 40, 6) << c.tile;
    }
}

}  // namespace
}  // namespace cli
