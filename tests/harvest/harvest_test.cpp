/*
 * These tests check the harvest front end and its worker against a sample forum that answers
 * canned responses at chosen targets. Some tests also start their own forum that never answers.
 * The fixture points MOSARO_FORUM_HOST at the shared forum and clears its canned answers and
 * request log before each test. A RecordingHost records statuses and forum requests as an ordered
 * list of events, and most tests compare that list exactly. The images a run registers are looked
 * up in the picture registry by the ids the run returns.
 */
#include "harvest/harvest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "harvest/harvest_worker.h"
#include "picture/image_registry.h"
#include "tests/harvest/forum_fixture.h"
#include "tests/support/test_forum.h"
#include "web/url_coding.h"

namespace harvest_test {
namespace {

using namespace std::chrono_literals;

// Builds the GBK status shown for a member. It is the shown name followed by three spaces and
// "i-m"; for example, MemberStatus("bob", 2, 3) ends in "   2-3".
std::string MemberStatus(const std::string& shownName, int i, int m) {
    return Gbk("正在提取") + shownName + Gbk("的头像") + "   " + std::to_string(i) + "-" +
           std::to_string(m);
}

// The colour in the middle of the registered image `id`; nullopt when it is not registered.
std::optional<Rgb> ImageColour(int id) {
    auto image = picture::FindImage(id);
    if (image == nullptr || image->rgb.empty()) {
        return std::nullopt;
    }
    // The image stores 3 bytes per pixel, row by row. For a 4×4 image the middle pixel is at row
    // 2, column 2, so the index is (2 × 4 + 2) × 3 = 30.
    const std::size_t at = (std::size_t(image->height / 2) * image->width + image->width / 2) * 3;
    return Rgb{image->rgb[at], image->rgb[at + 1], image->rgb[at + 2]};
}

class HarvestTest : public ::testing::Test {
  protected:
    // The forum is shared across the whole test run, so canned answers and logged requests from
    // earlier tests must be cleared first. Harvest takes its host from the environment, which is
    // why it is set here.
    void SetUp() override {
        forum_->ClearCanned();
        forum_->TakeRequests();
        UseForumHost(forum_->HostAndPort());
    }

    void UseForumHost(const std::string& host) { ::setenv("MOSARO_FORUM_HOST", host.c_str(), 1); }
    std::string Url(const std::string& target) {
        return "http://" + forum_->HostAndPort() + target;
    }
    void Can(const std::string& target, const std::string& body, int status = 200) {
        sample_forum::CannedResponse response;
        response.status = status;
        response.body = body;
        forum_->SetCanned(target, response);
    }
    // Cans the ranking pages of `forumGbk`, one per entry of `pages`.
    void CanRanking(const std::string& forumGbk,
                    const std::vector<std::vector<std::string>>& pages) {
        // The pn parameter counts from 1, and the forum name is percent-coded byte by byte. For
        // example, "IE" becomes kw=%49%45.
        for (std::size_t n = 0; n < pages.size(); ++n) {
            Can("/f/like/furank?kw=" + web::PercentEncode(forumGbk) +
                    "&pn=" + std::to_string(n + 1),
                RankingPage(pages[n]));
        }
    }
    // Cans `name`'s panel pointing at a solid-colour avatar at /avatar/FILE; gives its target.
    std::string CanMember(const std::string& name, const std::string& file, Rgb colour) {
        const std::string avatar = "/avatar/" + file;
        // The panel target carries the name exactly as given, with no coding. A name that is
        // already percent-coded is therefore canned as it stands.
        Can("/i/data/panel?un=" + name, PanelPage(Url(avatar)));
        Can(avatar, SolidBmp(4, 4, colour));
        return avatar;
    }

    // Runs a harvest to its completion and joins the worker, as the front end does.
    static web::TextList RunToCompletion(harvest::Harvest& harvest, RecordingHost& host) {
        // Completions are counted before Start, so the wait targets one more than before. This
        // also works when the same host is reused for several runs.
        const int completions = host.Completions();
        harvest.Start();
        EXPECT_TRUE(host.WaitForCompletions(completions + 1));
        harvest.Stop();
        return harvest.AvatarIdList();
    }

    // The forum is the process-wide one, not owned by the fixture, so it outlives every test.
    sample_forum::SampleForum* const forum_ = &mosaro_test::Forum();
};

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 255, 0};

// --- the page loop ---------------------------------------------------------------------------

struct PageLoopCase {
    const char* label;
    std::string forumUtf8;
    std::string pagesText;
    std::vector<std::string> events;  // every status and request, in order
};

// Lets gtest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const PageLoopCase& c, std::ostream* out) {
    *out << c.label;
}

class PageLoopTest : public HarvestTest, public ::testing::WithParamInterface<PageLoopCase> {};

// Every ranking request a case expects is canned with an empty page, so the run has no members and
// ends after its page loop. Invalid page counts such as "0", "-2" and "abc" give no events at all,
// but the run must still complete exactly once.
TEST_P(PageLoopTest, AnnouncesAndRequestsEveryPageInOrder) {
    const PageLoopCase& c = GetParam();
    for (const std::string& event : c.events) {
        if (event.starts_with("request:")) {
            Can(event.substr(8), RankingPage({}));
        }
    }
    RecordingHost host(Gbk(c.forumUtf8), c.pagesText, forum_);
    harvest::Harvest harvest(host);

    EXPECT_TRUE(RunToCompletion(harvest, host).empty());
    EXPECT_EQ(host.Events(), c.events);
    EXPECT_EQ(host.Completions(), 1);
}

// Prefixes the GBK page status with "status:" so it can be compared with the recorded events.
std::string PageStatus(int n) {
    return "status:" + Gbk("正在提取第" + std::to_string(n) + "页会员ID");
}

// The Chinese forum name is percent-coded from its GBK bytes, not its UTF-8 bytes, as the expected
// kw value shows.
INSTANTIATE_TEST_SUITE_P(
    Harvest, PageLoopTest,
    ::testing::Values(
        PageLoopCase{"Latin", "IE", "1", {PageStatus(1), "request:/f/like/furank?kw=%49%45&pn=1"}},
        PageLoopCase{"TwoChineseCharacters",
                     "贴吧",
                     "3",
                     {PageStatus(1), "request:/f/like/furank?kw=%CC%F9%B0%C9&pn=1", PageStatus(2),
                      "request:/f/like/furank?kw=%CC%F9%B0%C9&pn=2", PageStatus(3),
                      "request:/f/like/furank?kw=%CC%F9%B0%C9&pn=3"}},
        PageLoopCase{"Zero", "IE", "0", {}}, PageLoopCase{"Negative", "IE", "-2", {}},
        PageLoopCase{"NotANumber", "IE", "abc", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Both ranking pages are fetched before any member. " ann " is trimmed to "ann", the second "bob"
// is kept, and the empty name ends page 2, so "carl" is never requested. That makes 3 members, and
// their statuses count to 3.
TEST_F(HarvestTest, TrimsNamesKeepsDuplicatesAndEndsAPageAtAnEmptyName) {
    CanRanking("names", {{" ann ", "bob"}, {"bob", "", "carl"}});
    const std::string ann = CanMember("ann", "ann.bmp", kRed);
    const std::string bob = CanMember("bob", "bob.bmp", kBlue);
    RecordingHost host("names", "2", forum_);
    harvest::Harvest harvest(host);

    const web::TextList ids = RunToCompletion(harvest, host);

    const std::vector<std::string> expected = {
        PageStatus(1),
        "request:/f/like/furank?kw=%6E%61%6D%65%73&pn=1",
        PageStatus(2),
        "request:/f/like/furank?kw=%6E%61%6D%65%73&pn=2",
        "status:" + MemberStatus("ann", 1, 3),
        "request:/i/data/panel?un=ann",
        "request:" + ann,
        "status:" + MemberStatus("bob", 2, 3),
        "request:/i/data/panel?un=bob",
        "request:" + bob,
        "status:" + MemberStatus("bob", 3, 3),
        "request:/i/data/panel?un=bob",
        "request:" + bob,
    };
    EXPECT_EQ(host.Events(), expected);
    ASSERT_EQ(ids.size(), 3u);
    // The duplicate member gets an image of its own.
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(ImageColour(web::TextToInt(ids[0])), kRed);
    EXPECT_EQ(ImageColour(web::TextToInt(ids[1])), kBlue);
    EXPECT_EQ(ImageColour(web::TextToInt(ids[2])), kBlue);
}

// The generated forum: 40 members over two pages, plain and percent-coded names alternating,
// every avatar a solid-colour JPEG.
TEST_F(HarvestTest, HarvestsTheGeneratedForum) {
    // There are 42 statuses: 2 page statuses, then one per member, hence the offset statuses[2 +
    // i]. The colour check allows a difference of 8 because JPEG is lossy.
    const std::vector<sample_forum::Member> members = sample_forum::Members("IE", 40);
    ASSERT_EQ(members.size(), 40u);
    RecordingHost host("IE", "2", forum_);
    harvest::Harvest harvest(host);

    const web::TextList ids = RunToCompletion(harvest, host);

    ASSERT_EQ(ids.size(), 40u);
    std::vector<std::string> panels;
    for (const std::string& event : host.Events()) {
        if (event.starts_with("request:/i/data/panel")) {
            panels.push_back(event.substr(8));
        }
    }
    ASSERT_EQ(panels.size(), 40u);
    const std::vector<std::string> statuses = host.Statuses();
    ASSERT_EQ(statuses.size(), 42u);
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(panels[i], "/i/data/panel?un=" + members[i].name);
        // The panel is requested with the name as the forum lists it, but the status shows the
        // name decoded.
        EXPECT_EQ(statuses[2 + i], MemberStatus(web::UrlDecode(members[i].name), int(i) + 1, 40));
        const std::optional<Rgb> colour = ImageColour(web::TextToInt(ids[i]));
        ASSERT_TRUE(colour.has_value());
        EXPECT_NEAR(colour->r, members[i].red, 8);
        EXPECT_NEAR(colour->g, members[i].green, 8);
        EXPECT_NEAR(colour->b, members[i].blue, 8);
    }
    // Releases this run's images, so they do not stay registered once the test ends.
    harvest.ReleaseAvatars();
}

// --- the avatar phase ------------------------------------------------------------------------

struct MissingAvatarCase {
    const char* label;
    // Only the first '@' is replaced.
    std::string panel;   // the second member's panel page; "@" stands for its avatar address
    std::string avatar;  // the bytes at that address
    int panelStatus = 200;
    // This count is 2 when m2 never reaches its download. It is 3 when m2's avatar is fetched but
    // rejected.
    int avatarRequests;  // downloads expected over the whole run
};

void PrintTo(const MissingAvatarCase& c, std::ostream* out) {
    *out << c.label;
}

class MissingAvatarTest : public HarvestTest,
                          public ::testing::WithParamInterface<MissingAvatarCase> {};

// Whatever goes wrong with m2, its place holds "0" while its neighbours keep their pictures. A
// panel is still requested for all three members.
TEST_P(MissingAvatarTest, GivesZeroInTheMembersPlace) {
    const MissingAvatarCase& c = GetParam();
    CanRanking("three", {{"m1", "m2", "m3"}});
    CanMember("m1", "m1.bmp", kRed);
    CanMember("m3", "m3.bmp", kGreen);
    std::string panel = c.panel;
    if (auto at = panel.find('@'); at != std::string::npos) {
        panel.replace(at, 1, Url("/avatar/m2.bin"));
    }
    Can("/i/data/panel?un=m2", panel, c.panelStatus);
    Can("/avatar/m2.bin", c.avatar);
    RecordingHost host("three", "1", forum_);
    harvest::Harvest harvest(host);

    const web::TextList ids = RunToCompletion(harvest, host);

    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[1], "0");
    EXPECT_EQ(ImageColour(web::TextToInt(ids[0])), kRed);
    EXPECT_EQ(ImageColour(web::TextToInt(ids[2])), kGreen);
    int panels = 0, avatars = 0;
    for (const std::string& event : host.Events()) {
        panels += event.starts_with("request:/i/data/panel?un=");
        avatars += event.starts_with("request:/avatar/");
    }
    EXPECT_EQ(panels, 3);
    EXPECT_EQ(avatars, c.avatarRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Harvest, MissingAvatarTest,
    ::testing::Values(
        MissingAvatarCase{"NoMarker", "<div class=\"panel\">no picture</div>", "", 200, 2},
        MissingAvatarCase{"NoClosingQuote", "<img class=\"head_img\" src=\"@", "", 200, 2},
        MissingAvatarCase{"FailedPanel", "", "", 500, 2},
        MissingAvatarCase{"NotAPicture", PanelPage("@"), "GIF89a, or so it claims", 200, 3},
        MissingAvatarCase{"EmptyAvatar", PanelPage("@"), "", 200, 3}),
    [](const auto& info) { return std::string(info.param.label); });

// The expected 5 events are the page status, the ranking request, the member status, the panel
// request and the avatar request.
TEST_F(HarvestTest, RequestsAStoredNameAsFoundAndShowsItDecoded) {
    CanRanking("coded", {{"%41%42"}});
    CanMember("%41%42", "ab.bmp", kRed);
    RecordingHost host("coded", "1", forum_);
    harvest::Harvest harvest(host);

    ASSERT_EQ(RunToCompletion(harvest, host).size(), 1u);

    const std::vector<std::string> events = host.Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], "status:" + MemberStatus("AB", 1, 1));
    EXPECT_EQ(events[3], "request:/i/data/panel?un=%41%42");
}

// The upper-case marker comes first in the page and wins. The avatar at the second marker is never
// requested, because the last event is the first avatar.
TEST_F(HarvestTest, TakesTheFirstAvatarMarkerWhateverItsCase) {
    CanRanking("twice", {{"pat"}});
    Can("/i/data/panel?un=pat", "<IMG CLASS=\"HEAD_IMG\" SRC=\"" + Url("/avatar/first.bmp") +
                                    "\">" + PanelPage(Url("/avatar/second.bmp")));
    Can("/avatar/first.bmp", SolidBmp(4, 4, kRed));
    Can("/avatar/second.bmp", SolidBmp(4, 4, kBlue));
    RecordingHost host("twice", "1", forum_);
    harvest::Harvest harvest(host);

    const web::TextList ids = RunToCompletion(harvest, host);

    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ImageColour(web::TextToInt(ids[0])), kRed);
    EXPECT_EQ(host.Events().back(), "request:/avatar/first.bmp");
}

// --- run control -----------------------------------------------------------------------------

TEST_F(HarvestTest, ASecondRunReplacesTheListAndReleasesTheFirstRunsImages) {
    CanRanking("first", {{"a"}});
    CanRanking("second", {{"b", "c"}});
    CanMember("a", "a.bmp", kRed);
    CanMember("b", "b.bmp", kBlue);
    CanMember("c", "c.bmp", kGreen);
    RecordingHost host("first", "1");
    harvest::Harvest harvest(host);

    // The first run's image stays registered after completion.
    const web::TextList firstIds = RunToCompletion(harvest, host);
    ASSERT_EQ(firstIds.size(), 1u);
    // Nothing is released on completion: the preview draws right after it.
    EXPECT_EQ(ImageColour(web::TextToInt(firstIds[0])), kRed);

    host.SetInputs("second", "1");
    // Completing a second run on the same Harvest replaces its list and unloads the images of the
    // first run.
    const web::TextList secondIds = RunToCompletion(harvest, host);
    ASSERT_EQ(secondIds.size(), 2u);
    EXPECT_EQ(ImageColour(web::TextToInt(firstIds[0])), std::nullopt);
    EXPECT_EQ(ImageColour(web::TextToInt(secondIds[0])), kBlue);
    EXPECT_EQ(ImageColour(web::TextToInt(secondIds[1])), kGreen);

    // Releasing unloads the images but leaves the id list in place.
    harvest.ReleaseAvatars();
    EXPECT_EQ(ImageColour(web::TextToInt(secondIds[0])), std::nullopt);
    EXPECT_EQ(ImageColour(web::TextToInt(secondIds[1])), std::nullopt);
    EXPECT_EQ(harvest.AvatarIdList(), secondIds);
}

TEST_F(HarvestTest, AStopWhileTheForumHangsEndsTheRunAtOnce) {
    CanRanking("kept", {{"a"}});
    CanMember("a", "a.bmp", kRed);
    RecordingHost host("kept", "1");
    harvest::Harvest harvest(host);
    const web::TextList kept = RunToCompletion(harvest, host);
    ASSERT_EQ(kept.size(), 1u);

    // This run stops while its request is still waiting on the forum that never answers. No new
    // completion is reported, and the list and images of the earlier completed run stay as they
    // were.
    sample_forum::SampleForum hanging({.rtt = 1h});
    ASSERT_NE(hanging.Start(), 0);
    UseForumHost(hanging.HostAndPort());
    const std::size_t shown = host.Statuses().size();
    harvest.Start();
    ASSERT_TRUE(host.WaitForStatuses(shown + 1));
    EXPECT_TRUE(harvest.IsRunning());
    std::this_thread::sleep_for(50ms);  // into the request

    const auto start = std::chrono::steady_clock::now();
    harvest.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(harvest.IsRunning());
    EXPECT_EQ(host.Completions(), 1);
    EXPECT_EQ(harvest.AvatarIdList(), kept);
    EXPECT_EQ(ImageColour(web::TextToInt(kept[0])), kRed);
}

TEST_F(HarvestTest, ShuttingDownDuringARunStopsTheWorker) {
    sample_forum::SampleForum hanging({.rtt = 1h});
    ASSERT_NE(hanging.Start(), 0);
    UseForumHost(hanging.HostAndPort());
    RecordingHost host("gone", "1");
    auto harvest = std::make_unique<harvest::Harvest>(host);
    harvest->Start();
    ASSERT_TRUE(host.WaitForStatuses(1));

    const auto start = std::chrono::steady_clock::now();
    // Destroying the Harvest object mid-run must return within a second, and it reports no
    // completion.
    harvest.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(host.Completions(), 0);
}

// A run stopped in its avatar phase hands back the images it had registered, so that its owner
// can release them.
TEST_F(HarvestTest, AStoppedRunHandsBackTheImagesItRegistered) {
    // Member b's avatar points at /test/hang, so the run blocks there. By then it has registered
    // a's image.
    CanRanking("halted", {{"a", "b"}});
    CanMember("a", "a.bmp", kRed);
    Can("/i/data/panel?un=b", PanelPage(Url("/test/hang")));
    RecordingHost host("halted", "1");
    std::stop_source stop;
    harvest::HarvestResult result;
    std::jthread worker(
        [&] { result = harvest::HarvestWorker(host, forum_->HostAndPort(), stop.get_token()); });
    // The three statuses are the page status, then a's status, then b's status.
    ASSERT_TRUE(host.WaitForStatuses(3));
    std::this_thread::sleep_for(50ms);  // into the download that never ends

    stop.request_stop();
    worker.join();
    EXPECT_FALSE(result.completed);
    ASSERT_EQ(result.registeredIds.size(), 1u);
    EXPECT_EQ(ImageColour(result.registeredIds[0]), kRed);
    // The worker was called directly and no Harvest owns its result, so the test unloads the image
    // itself.
    picture::UnloadImage(result.registeredIds[0]);
}

struct ForumHostCase {
    const char* label;
    // A null value means the variable is unset rather than set to an empty string.
    const char* env;  // null: unset
    std::string host;
};

void PrintTo(const ForumHostCase& c, std::ostream* out) {
    *out << c.label;
}

class ForumHostTest : public ::testing::TestWithParam<ForumHostCase> {
  protected:
    // Unsets the variable so a value set here does not reach other tests.
    void TearDown() override { ::unsetenv("MOSARO_FORUM_HOST"); }
};

TEST_P(ForumHostTest, ComesFromTheEnvironmentOrIsTheRealService) {
    if (GetParam().env == nullptr) {
        ::unsetenv("MOSARO_FORUM_HOST");
    } else {
        ::setenv("MOSARO_FORUM_HOST", GetParam().env, 1);
    }
    EXPECT_EQ(harvest::ForumHost(), GetParam().host);
}

// An empty variable falls back to the public service host, just as an unset one does.
INSTANTIATE_TEST_SUITE_P(Harvest, ForumHostTest,
                         ::testing::Values(ForumHostCase{"Unset", nullptr, "tieba.baidu.com"},
                                           ForumHostCase{"Empty", "", "tieba.baidu.com"},
                                           ForumHostCase{"HostAndPort", "127.0.0.1:8080",
                                                         "127.0.0.1:8080"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace harvest_test
