// The main window as it starts, its two input warnings, and its memory-trim timer.

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/harvest_control.h"
#include "app/memory_trim.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, StartsAtItsPlaceWithEveryControlInItsInitialState) {
    // The frame sits at (50, 50) and is 301 wide; the harvest test's preview docking point, 50 +
    // 301 + 5, is built from these same numbers.
    EXPECT_EQ(Window().frameGeometry(), QRect(50, 50, 301, 329));
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("Mosaro 1.1"));
    EXPECT_TRUE(Window().windowFlags() & Qt::FramelessWindowHint);

    const auto& h = Handles();
    struct Expected {
        app::ControlHandle handle;
        QRect place;
        const char* text;
        bool enabled;
    };
    // Each place is in window coordinates, not relative to the group box that holds the control.
    // The step-two edits and buttons start disabled; only a completed harvest enables them.
    const Expected controls[] = {
        {h.GroupBoxHandles[0], {15, 25, 270, 150}, nullptr, true},
        {h.StartButton(), {88, 135, 120, 35}, "合个影吧", true},
        {h.ForumEdit(), {160, 47, 100, 24}, "IE", true},
        {h.PagesEdit(), {160, 80, 100, 24}, "1", true},
        {h.LabelHandles[0], {30, 46, 100, 25}, "目标贴吧：", true},
        {h.LabelHandles[1], {10, 80, 150, 25}, "取几页ID(每页20人)", true},
        {h.StatusLabel(), {15, 105, 270, 25}, "by:Velkin", true},
        {h.GroupBoxHandles[1], {15, 175, 270, 140}, nullptr, true},
        {h.LabelHandles[4], {20, 200, 120, 25}, "每行头像个数：", true},
        {h.PerRowEdit(), {160, 199, 100, 24}, "10", false},
        {h.LabelHandles[3], {30, 235, 100, 25}, "头像尺寸：", true},
        {h.AvatarSizeEdit(), {160, 234, 100, 24}, "100", false},
        {h.PreviewButton(), {35, 270, 100, 35}, "预览", false},
        {h.SaveButton(), {155, 270, 100, 35}, "保存", false},
    };
    for (const Expected& c : controls) {
        // Group boxes have no text, so they share one trace label; the rectangle in the failure
        // message tells them apart.
        SCOPED_TRACE(c.text != nullptr ? c.text : "group box");
        QWidget* control = Control(c.handle);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->isVisible());
        // Mapping the control's origin to the window turns its nested position into the
        // window-relative rectangle the table lists.
        EXPECT_EQ(QRect(control->mapTo(&Window(), QPoint(0, 0)), control->size()), c.place);
        if (c.text != nullptr) {
            EXPECT_EQ(TextOf(c.handle), QString::fromUtf8(c.text));
        }
        EXPECT_EQ(control->isEnabled(), c.enabled);
    }

    // Every handle is distinct and none is 0.
    QSet<app::ControlHandle> seen;
    for (const Expected& c : controls) {
        EXPECT_NE(c.handle, 0);
        seen.insert(c.handle);
    }
    // A handle that two rows share, or one that repeats, leaves the set smaller than the table's
    // 14 rows.
    EXPECT_EQ(seen.size(), 14);

    // 标签1 is there for its feedback event only.
    auto* feedback = Window().findChild<QWidget*>(QStringLiteral("标签1"));
    ASSERT_NE(feedback, nullptr);
    EXPECT_FALSE(feedback->isVisible());
}

TEST_F(MainWindowTest, StartWarnsUntilBothInputsAreFilled) {
    struct Case {
        const char* forum;
        const char* pages;
        bool warns;
    };
    // Either empty field warns. A single blank counts as filled, which shows the check is for an
    // empty string, not for trimmed text.
    const Case cases[] = {{"", "1", true}, {"IE", "", true}, {"", "", true}, {" ", "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("forum '") + c.forum + "' pages '" + c.pages + "'");
        SetEditText(Handles().ForumEdit(), QString::fromUtf8(c.forum));
        SetEditText(Handles().PagesEdit(), QString::fromUtf8(c.pages));
        Shown shown;
        // The answer is set up before the click, because the click is what opens the box. Cases
        // that do not warn set nothing up.
        if (c.warns) {
            AnswerMessageBox(QStringLiteral("确定"), &shown);
        }
        Click(Handles().StartButton());
        if (c.warns) {
            EXPECT_EQ(shown.title, QStringLiteral("请输入贴吧或页数"));
            EXPECT_EQ(shown.text, QStringLiteral("请输入完整"));
            EXPECT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kIdleCaption));
            EXPECT_FALSE(Window().Harvest().Run().IsRunning());
        } else {
            // A single blank is a forum name like any other.
            EXPECT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kRunningCaption));
            // The second click stops the run the case started, so the window is idle again when
            // the test ends.
            Click(Handles().StartButton());
            EXPECT_EQ(TextOf(Handles().StartButton()), QString::fromUtf8(app::kIdleCaption));
        }
    }
}

TEST_F(MainWindowTest, PreviewWarnsUntilBothInputsAreFilled) {
    HarvestToCompletion();
    struct Case {
        const char* perRow;
        const char* size;
    };
    // Each case empties exactly one step-two field after a completed harvest, so only the
    // preview's own check can refuse it.
    for (const Case& c : {Case{"", "100"}, Case{"10", ""}}) {
        SCOPED_TRACE(std::string("per row '") + c.perRow + "' size '" + c.size + "'");
        SetEditText(Handles().PerRowEdit(), QString::fromUtf8(c.perRow));
        SetEditText(Handles().AvatarSizeEdit(), QString::fromUtf8(c.size));
        Shown shown;
        AnswerMessageBox(QStringLiteral("确定"), &shown);
        Click(Handles().PreviewButton());
        EXPECT_EQ(shown.title, QStringLiteral("请输入头像个数或头像尺寸"));
        EXPECT_EQ(shown.text, QStringLiteral("请输入完整"));
        EXPECT_EQ(Window().Preview(), nullptr);  // nothing drawn
        EXPECT_FALSE(Enabled(Handles().SaveButton()));
    }
    // PagesEdit is no input of step two.
    SetEditText(Handles().PerRowEdit(), QStringLiteral("10"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("100"));
    // Emptying a step-one field shows that preview checks only its own two inputs; the preview
    // still opens and enables saving.
    SetEditText(Handles().PagesEdit(), QString());
    Click(Handles().PreviewButton());
    EXPECT_NE(Window().Preview(), nullptr);
    EXPECT_TRUE(Enabled(Handles().SaveButton()));
}

TEST_F(MainWindowTest, TrimsMemoryEveryFiveSecondsWithoutTouchingTheWindow) {
    auto* timer = Window().findChild<QTimer*>(QStringLiteral("内存_优化"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), app::MemoryTrimInterval);
    const QImage before = Window().grab().toImage();
    // Emitting timeout by hand runs one trim at once instead of waiting a whole interval.
    // Comparing the grabs before and after proves the trim repaints nothing the user can see.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_EQ(Window().grab().toImage(), before);
}

}  // namespace
}  // namespace app_test
