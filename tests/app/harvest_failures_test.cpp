// A run that could not fetch or draw everything says so once it has completed, counting every
// white cell by its cause; a good run, and members whose panel names no avatar, say nothing.
// The controls end as after any completed run.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <map>

#include "app/harvest_control.h"
#include "app/preview_window.h"
#include "app/toolkit/message_box_dialog.h"
#include "tests/app/app_fixture.h"
#include "tests/support/test_forum.h"
#include "tools/sample-forum/sample_forum.h"

namespace app_test {
namespace {

sample_forum::CannedResponse Answer(int status, const std::string& body) {
    sample_forum::CannedResponse response;
    response.status = status;
    response.body = body;
    return response;
}

std::string AvatarTarget(const sample_forum::Member& member) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", member.red, member.green, member.blue);
    return std::string("/avatar/") + hex + ".jpg";
}

class HarvestFailuresTest : public AppTest {
  protected:
    void TearDown() override {
        mosaro_test::Forum().ClearCanned();
        AppTest::TearDown();
    }

    // Harvests to completion and gives the box that followed, if one did (answering it).
    std::optional<Shown> HarvestAndCatchBox() {
        inScreen = painted = false;
        std::optional<Shown> caught;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<app::MessageBoxDialog*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && !caught) {
                const auto* text = box->findChild<app::MessageText*>();
                const auto* icon = box->findChild<QLabel*>("mosaroMessageIcon");
                caught = Shown{box->windowTitle(), text != nullptr ? text->text() : QString(),
                               icon != nullptr ? icon->accessibleName() : QString()};
                inScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
                painted = !box->grab().isNull();  // while it opens, backdrop and all
                box->reject();
            }
        });
        watch.start(0);
        HarvestToCompletion();
        // The box comes after the completion, once the feedback event is over.
        WaitFor([&] { return caught.has_value(); }, 500);
        return caught;
    }

    bool inScreen = false;  // the last box caught lay within the screen's available area
    bool painted = false;   // ... and could be painted

    void ExpectIdleAfterCompletion() {
        const auto& h = Handles();
        EXPECT_EQ(TextOf(h.StartButton()), QString::fromUtf8(app::kIdleCaption));
        EXPECT_EQ(TextOf(h.StatusLabel()), QString::fromUtf8(app::kIdleStatus));
        EXPECT_TRUE(Enabled(h.PreviewButton()));
        EXPECT_TRUE(Enabled(h.PerRowEdit()));
        EXPECT_TRUE(Enabled(h.AvatarSizeEdit()));
        EXPECT_FALSE(Enabled(h.SaveButton()));
    }
};

TEST_F(HarvestFailuresTest, AGoodRunSaysNothing) {
    EXPECT_FALSE(HarvestAndCatchBox().has_value());
    ExpectIdleAfterCompletion();
}

// A run that read nobody says so, with the reason when pages failed; its preview draws nothing,
// and the picture of a run before it is no longer there to save.
TEST_F(HarvestFailuresTest, AHarvestWithoutMembersSaysSoAndLeavesNothingToSave) {
    std::string dead;
    {
        sample_forum::SampleForum gone;  // a port that was just served and is closed now
        ASSERT_NE(gone.Start(), 0);
        dead = gone.HostAndPort();
    }
    const std::string live = mosaro_test::Forum().HostAndPort();
    const std::string firstPage = "/f/like/furank?kw=%49%45&pn=1";
    struct Case {
        const char* what;
        std::string forum;
        const char* pages;
        bool pageNamesNobody;
        QStringList says;
    };
    const Case cases[] = {
        {"a dead server",
         dead,
         "2",
         false,
         {QStringLiteral("没有取到任何会员：无法连接贴吧服务器，2 页会员排名都没能取到。"),
          QString::fromStdString("http://" + dead + firstPage), QStringLiteral("无法连接服务器")}},
        {"no page asked for",
         live,
         "0",
         false,
         {QStringLiteral("没有取到任何会员：要取的会员排名页数是 0。")}},
        {"a page naming nobody",
         live,
         "1",
         true,
         {QStringLiteral("没有取到任何会员：1 页会员排名上都没有会员。")}},
    };
    const auto& h = Handles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseForum(live);
        SetEditText(h.PagesEdit(), QStringLiteral("1"));
        ASSERT_FALSE(HarvestAndCatchBox().has_value());
        Click(h.PreviewButton());
        ASSERT_TRUE(Enabled(h.SaveButton()));

        UseForum(c.forum);
        SetEditText(h.PagesEdit(), QString::fromUtf8(c.pages));
        if (c.pageNamesNobody) {
            mosaro_test::Forum().SetCanned(firstPage, Answer(200, "<html><body></body></html>"));
        }
        const std::optional<Shown> box = HarvestAndCatchBox();
        mosaro_test::Forum().ClearCanned();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->title, QStringLiteral("没有取到任何会员"));
        EXPECT_EQ(box->icon, QStringLiteral("警告"));
        for (const QString& part : c.says) {
            EXPECT_TRUE(box->text.contains(part)) << box->text.toStdString();
        }
        ExpectIdleAfterCompletion();
        EXPECT_TRUE(Window().Harvest().Run().AvatarIdList().empty());

        // 预览 draws nothing and says nothing more; 保存 stays disabled.
        AnswerMessageBox(QStringLiteral("确定"));
        Click(h.PreviewButton());
        EXPECT_EQ(WithdrawAnswers(), 1);
        EXPECT_FALSE(Enabled(h.SaveButton()));
        ASSERT_NE(Window().Preview(), nullptr);
        EXPECT_FALSE(Window().Preview()->HasPicture());
        EXPECT_EQ(Window().Preview()->Cells().Count(), 0U);
    }
}

TEST_F(HarvestFailuresTest, EveryWhiteCellIsCountedByItsCauseAndTheFirstFailureNamed) {
    const auto members = sample_forum::Members("IE", 20);
    auto& forum = mosaro_test::Forum();
    forum.SetCanned(AvatarTarget(members[3]), Answer(503, "busy"));
    forum.SetCanned("/i/data/panel?un=" + members[4].name, Answer(200, "<div>no picture</div>"));
    forum.SetCanned(AvatarTarget(members[5]), Answer(200, "not a picture at all"));
    forum.SetCanned(AvatarTarget(members[7]), Answer(502, "bad gateway"));
    forum.SetCanned(AvatarTarget(members[9]), Answer(404, "gone"));
    forum.SetCanned("/i/data/panel?un=" + members[11].name, Answer(404, "no such member"));
    forum.SetCanned(AvatarTarget(members[13]), Answer(403, "forbidden"));

    const std::optional<Shown> box = HarvestAndCatchBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->title, QStringLiteral("有些内容没能取到"));
    EXPECT_EQ(box->icon, QStringLiteral("警告"));
    EXPECT_TRUE(box->text.startsWith(
        QStringLiteral("20 位会员中 7 个头像没有画出：2 个服务器出错，2 个找不到（HTTP 404），"
                       "1 个被服务器拒绝（HTTP 403），1 个不是图片，1 个面板上没有头像。\n\n")))
        << box->text.toStdString();
    EXPECT_FALSE(box->text.contains(QStringLiteral("会员排名"))) << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(
        QString::fromStdString(mosaro_test::ForumUrl() + AvatarTarget(members[3]))))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("服务器出错（HTTP 503）")))
        << box->text.toStdString();
    ExpectIdleAfterCompletion();
}

// A ranking page is named only when one failed, and it is the first failure: pages are read
// before any avatar. The causes keep their order whatever the members' order.
TEST_F(HarvestFailuresTest, FailedPagesAreCountedOnlyWhenSomeFailed) {
    const auto members = sample_forum::Members("IE", 20);
    auto& forum = mosaro_test::Forum();
    SetEditText(Handles().PagesEdit(), QStringLiteral("2"));
    forum.SetCanned("/f/like/furank?kw=%49%45&pn=2", Answer(500, "down"));
    forum.SetCanned(AvatarTarget(members[0]), Answer(200, "no picture at all"));
    forum.SetCanned(AvatarTarget(members[1]), Answer(404, "gone"));
    forum.SetCanned(AvatarTarget(members[2]), Answer(404, "gone"));

    const std::optional<Shown> box = HarvestAndCatchBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->title, QStringLiteral("有些内容没能取到"));
    EXPECT_TRUE(box->text.startsWith(QStringLiteral(
        "2 页会员排名中 1 页没能取到。20 位会员中 3 个头像没有画出：2 个找不到（HTTP 404），"
        "1 个不是图片。\n\n")))
        << box->text.toStdString();
    // Pages are read first: the failed page is the first failure.
    EXPECT_TRUE(
        box->text.contains(QStringLiteral("/f/like/furank?kw=%49%45&pn=2\n原因：服务器出错")))
        << box->text.toStdString();
    ExpectIdleAfterCompletion();
}

// A forum can name an avatar address of any length; the box quotes its start and its end and
// still fits the screen, and its backdrop is painted at the box's size.
TEST_F(HarvestFailuresTest, AnAddressOfTwoHundredKilobytesGivesABoxThatFitsTheScreen) {
    const auto members = sample_forum::Members("IE", 20);
    const std::string path = "/avatar/" + std::string(200 * 1024, 'a') + ".jpg";
    const std::string address = mosaro_test::ForumUrl() + path;
    auto& forum = mosaro_test::Forum();
    forum.SetCanned("/i/data/panel?un=" + members[6].name,
                    Answer(200, "<div class=\"panel_content\"><img class=\"head_img\" src=\"" +
                                    address + "\"></div>"));
    forum.SetCanned(path, Answer(503, "busy"));

    const std::optional<Shown> box = HarvestAndCatchBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_TRUE(inScreen);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("20 位会员中 1 个头像没有画出：")))
        << box->text.toStdString();
    EXPECT_LE(box->text.size(), 480);
    EXPECT_TRUE(box->text.contains(QString::fromStdString(mosaro_test::ForumUrl() + "/avatar/aaa")))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("aaa.jpg\n原因："))) << box->text.toStdString();
    ExpectIdleAfterCompletion();
}

TEST_F(HarvestFailuresTest, AServerThatDiesMidRunIsNotReportedAsSuccess) {
    sample_forum::SampleForum dying(sample_forum::Options{.rtt = std::chrono::milliseconds(20)});
    ASSERT_NE(dying.Start(), 0);
    UseForum(dying.HostAndPort());
    std::optional<Shown> caught;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<app::MessageBoxDialog*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && !caught) {
            caught = Shown{box->windowTitle(), box->findChild<app::MessageText*>()->text(), {}};
            box->reject();
        }
    });
    watch.start(0);
    Click(Handles().StartButton());
    // The server goes while the seventeenth avatar is on its way: each avatar after it is
    // tried three times, a second and a half apart.
    ASSERT_TRUE(WaitFor([&] { return TextOf(Handles().StatusLabel()).contains("17-20"); }));
    dying.Stop();
    ASSERT_TRUE(WaitFor([&] { return Enabled(Handles().PreviewButton()); }));
    ASSERT_TRUE(WaitFor([&] { return caught.has_value(); }));
    ExpectIdleAfterCompletion();

    int lost = 0;
    int white = 0;
    for (const harvest::MemberRecord& member : Window().Harvest().Run().Members()) {
        lost += member.outcome == harvest::AvatarOutcome::DownloadFailed;
        white += member.outcome != harvest::AvatarOutcome::Drawn;
    }
    EXPECT_GE(lost, 2);  // those after the seventeenth, less what a loaded machine let through
    EXPECT_EQ(caught->title, QStringLiteral("有些内容没能取到"));
    EXPECT_TRUE(
        caught->text.startsWith(QStringLiteral("20 位会员中 %1 个头像没有画出：").arg(white)))
        << caught->text.toStdString();
    EXPECT_TRUE(caught->text.contains(QString::fromStdString(dying.HostAndPort())));
}

TEST_F(HarvestFailuresTest, MembersWithoutAnAvatarAloneSayNothing) {
    const auto members = sample_forum::Members("IE", 20);
    auto& forum = mosaro_test::Forum();
    forum.SetCanned("/i/data/panel?un=" + members[0].name, Answer(200, "<div>no picture</div>"));
    forum.SetCanned("/i/data/panel?un=" + members[9].name, Answer(200, "<div>none</div>"));
    EXPECT_FALSE(HarvestAndCatchBox().has_value());
    ExpectIdleAfterCompletion();
}

}  // namespace
}  // namespace app_test

namespace app_test {
namespace {

// A forum that drops every connection half-way through its fourth answer: each page and avatar
// cut short is tried again, and every avatar is drawn. A forum that answers at once is asked
// for each page, panel and avatar exactly once, as ever.
TEST_F(HarvestFailuresTest, AnswersCutShortAreTriedAgainAndEveryAvatarIsDrawn) {
    auto& healthy = mosaro_test::Forum();
    healthy.TakeRequests();
    ASSERT_FALSE(HarvestAndCatchBox().has_value());
    std::map<std::string, int> asked;
    for (const auto& request : healthy.TakeRequests()) {
        ++asked[request.target];
    }
    EXPECT_EQ(asked.size(), 1U + 20 + 20);
    for (const auto& [target, times] : asked) {
        EXPECT_EQ(times, 1) << target;
    }

    sample_forum::SampleForum flaky(
        sample_forum::Options{.membersPerForum = 40, .faults = {.cutAnswer = 4}});
    ASSERT_NE(flaky.Start(), 0);
    UseForum(flaky.HostAndPort());
    SetEditText(Handles().PagesEdit(), QStringLiteral("2"));
    const std::optional<Shown> box = HarvestAndCatchBox();
    EXPECT_FALSE(box.has_value()) << box->text.toStdString();
    const std::vector<harvest::MemberRecord> members = Window().Harvest().Run().Members();
    EXPECT_EQ(members.size(), 40U);
    for (const harvest::MemberRecord& member : members) {
        EXPECT_EQ(member.outcome, harvest::AvatarOutcome::Drawn) << member.failureReason;
    }
    int tried = 0;
    asked.clear();
    for (const auto& request : flaky.TakeRequests()) {
        tried += ++asked[request.target] > 1;
    }
    EXPECT_GT(tried, 0) << "no answer was cut";
    for (const auto& [target, times] : asked) {
        EXPECT_LE(times, 3) << target;
    }
}

// Esc ends a run that waits before another try (here the 30 seconds a busy server asks for) at
// once, and nothing of it follows.
TEST_F(HarvestFailuresTest, EscEndsARunWhileItWaitsBeforeAnotherTry) {
    sample_forum::SampleForum busy(
        sample_forum::Options{.faults = {.tooMany = 1, .retryAfter = "30"}});
    ASSERT_NE(busy.Start(), 0);
    UseForum(busy.HostAndPort());
    std::optional<QString> boxed;  // a box of a run that was not stopped in time
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<app::MessageBoxDialog*>(QApplication::activeModalWidget())) {
            boxed = box->windowTitle();
            box->reject();
        }
    });
    watch.start(0);
    Click(Handles().StartButton());
    ASSERT_TRUE(WaitFor([&] { return !busy.TakeRequests().empty(); }));
    QTest::qWait(200);  // the 429 has come back: the run waits
    ASSERT_TRUE(Window().Harvest().Run().IsRunning());

    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(&Window(), Qt::Key_Escape);
    const qint64 took = stopping.elapsed();
    EXPECT_FALSE(Window().Harvest().Run().IsRunning());
    EXPECT_LT(took, 5000);  // not the 30 seconds the wait had left
    EXPECT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kIdleCaption));
    QTest::qWait(300);
    EXPECT_TRUE(busy.TakeRequests().empty());
    EXPECT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kIdleCaption));
    EXPECT_FALSE(Enabled(Handles().PreviewButton()));
    EXPECT_FALSE(boxed.has_value()) << boxed->toStdString();
}

}  // namespace
}  // namespace app_test
