// A run that could not fetch or draw everything says so once it has completed, counting every
// white cell by its cause; a good run, and members whose panel names no avatar, say nothing.
// The controls end as after any completed run.

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "app/harvest_control.h"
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

TEST_F(HarvestFailuresTest, ADeadServerIsReportedAsAForumThatCannotBeReached) {
    std::string address;
    {
        sample_forum::SampleForum gone;  // a port that was just served and is closed now
        ASSERT_NE(gone.Start(), 0);
        address = gone.HostAndPort();
    }
    UseForum(address);
    SetEditText(Handles().PagesEdit(), QStringLiteral("2"));
    const std::optional<Shown> box = HarvestAndCatchBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->title, QStringLiteral("无法连接贴吧"));
    EXPECT_TRUE(box->text.contains(QStringLiteral("2 页会员排名都没能取到")))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(
        QString::fromStdString("http://" + address + "/f/like/furank?kw=%49%45&pn=1")))
        << box->text.toStdString();
    EXPECT_TRUE(box->text.contains(QStringLiteral("无法连接服务器"))) << box->text.toStdString();
    ExpectIdleAfterCompletion();
    EXPECT_TRUE(Window().Harvest().Run().AvatarIdList().empty());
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
    // The server goes while the fifth avatar is on its way.
    ASSERT_TRUE(WaitFor([&] { return TextOf(Handles().StatusLabel()).contains("5-20"); }));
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
    EXPECT_GE(lost, 10);  // all after the fifth, give or take what a loaded machine let through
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
