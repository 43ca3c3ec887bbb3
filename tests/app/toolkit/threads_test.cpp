#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <thread>

#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using FromAnotherThread = ToolkitTest;

TEST_F(FromAnotherThread, GetControlTextReadsWhatTheUiThreadLeft) {
    const ControlHandle forum =
        toolkit.CreateEditBox(Place(160, 47, 100, 24), "IE", 12, {}, true, false);
    const ControlHandle start =
        toolkit.CreatePushButton(Place(88, 135, 120, 35), "合个影吧", 17, 9, true, false);
    QTest::keyClicks(toolkit.Widget(forum), "xp");

    QString forumText, startText;
    std::thread worker([&] {
        forumText = toolkit.GetControlText(forum);
        startText = toolkit.GetControlText(start);
    });
    worker.join();
    EXPECT_EQ(forumText, "IExp");
    EXPECT_EQ(startText, "合个影吧");
}

TEST_F(FromAnotherThread, ReadsNeverSeeAHalfMadeText) {
    const ControlHandle forum =
        toolkit.CreateEditBox(Place(160, 47, 100, 24), "", 12, {}, true, false);
    std::atomic<bool> done = false;
    std::atomic<int> odd = 0;
    std::thread worker([&] {
        // Each text is kept until the next read, as a harvest keeps the forum name it read: the
        // worker then often lets go of a text after the UI thread has moved on from it.
        QString seen;
        while (!done) {
            seen = toolkit.GetControlText(forum);
            odd += !QString("abcdefghij").startsWith(seen);
        }
    });
    for (int round = 0; round < 20; ++round) {
        toolkit.SetEditState(forum, {.text = QString()});
        QTest::keyClicks(toolkit.Widget(forum), "abcdefghij");
    }
    done = true;
    worker.join();
    EXPECT_EQ(odd, 0);
}

TEST_F(FromAnotherThread, SetLabelStateIsQueuedAndKeepsItsOrder) {
    const ControlHandle status =
        toolkit.CreateLabel(Place(15, 105, 270, 25), "by:Velkin", 13, 257, true, false);
    auto* label = static_cast<QLabel*>(toolkit.Widget(status));

    std::thread worker([&] {
        for (int page = 1; page <= 50; ++page) {
            toolkit.SetLabelState(status, {.text = QString("正在读取第%1页").arg(page)});
        }
        toolkit.SetLabelState(status, {.disabled = true});
        toolkit.SetLabelState(status, {.text = QString("完成")});
    });
    worker.join();
    // Nothing changed on the worker's thread: the changes wait for the UI thread.
    EXPECT_EQ(label->text(), "by:Velkin");
    EXPECT_EQ(toolkit.GetControlText(status), "by:Velkin");

    QCoreApplication::processEvents();
    // Applied in order: the last text wins, and the label keeps all but what was changed.
    EXPECT_EQ(label->text(), "完成");
    EXPECT_EQ(toolkit.GetControlText(status), "完成");
    EXPECT_FALSE(label->isEnabled());
    EXPECT_TRUE(label->isVisible());
}

// As in a harvest: the worker sets the status while the UI thread runs its events, so the
// queued changes are handed over while both threads work.
TEST_F(FromAnotherThread, SetLabelStateWhileTheUiThreadRunsItsEvents) {
    const ControlHandle status =
        toolkit.CreateLabel(Place(15, 105, 270, 25), "by:Velkin", 13, 257, true, false);
    std::atomic<bool> sent = false;
    std::thread worker([&] {
        for (int page = 1; page <= 200; ++page) {
            toolkit.SetLabelState(status, {.text = QString("正在读取第%1页").arg(page)});
        }
        sent = true;
    });
    while (!sent) {
        QCoreApplication::processEvents();
    }
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(toolkit.GetControlText(status), "正在读取第200页");
}

TEST(QueuedLabelState, IsDroppedWhenTheToolkitGoesFirst) {
    QWidget window;
    auto toolkit = std::make_unique<UiToolkit>();
    const ControlHandle status =
        toolkit->CreateLabel({&window, 15, 105, 270, 25}, "by:Velkin", 13, 257, true, false);
    std::thread worker([&] { toolkit->SetLabelState(status, {.text = QString("late")}); });
    worker.join();
    toolkit.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.findChild<QLabel*>()->text(), "by:Velkin");
}

}  // namespace
}  // namespace app::test
