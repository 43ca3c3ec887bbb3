// The main window from the keyboard: Tab in reading order, a focus ring that can be seen, and
// Enter, Ctrl+S and Esc clicking their buttons through the same dispatch as the mouse.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include "app/harvest_control.h"
#include "app/preview_window.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class KeyboardTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    }
    void Key(app::ControlHandle handle, int key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* control = Control(handle);
        control->setFocus();
        QTest::keyClick(control, Qt::Key(key), modifiers);
    }
    // Shortcuts belong to the active window; a message box that has just closed may have left
    // none active on the offscreen platform, where no window manager gives it back.
    void Shortcut(int key, Qt::KeyboardModifiers modifiers = {}) {
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        QTest::keyClick(&Window(), Qt::Key(key), modifiers);
    }
    QString Caption() { return TextOf(Handles().StartButton()); }
};

TEST_F(KeyboardTest, TabWalksTheControlsInReadingOrder) {
    HarvestToCompletion();
    Click(Handles().PreviewButton());  // every control of both steps enabled
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    const auto& h = Handles();
    const app::ControlHandle order[] = {h.ForumEdit(),  h.PagesEdit(),      h.StartButton(),
                                        h.PerRowEdit(), h.AvatarSizeEdit(), h.PreviewButton(),
                                        h.SaveButton(), h.ForumEdit()};
    Control(order[0])->setFocus();
    for (std::size_t i = 1; i < std::size(order); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Control(order[i])) << "step " << i;
    }
}

TEST_F(KeyboardTest, TheFocusRingStandsOutOnButtonsAndEdits) {
    // The ring's warm colour appears only where the keyboard is.
    const auto ringPixels = [](QWidget* control) {
        const QImage image = control->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 220 && c.green() > 140 && c.green() < 210 && c.blue() < 90;
            }
        }
        return count;
    };
    for (const app::ControlHandle handle : {Handles().StartButton(), Handles().ForumEdit()}) {
        QWidget* control = Control(handle);
        Control(handle == Handles().StartButton() ? Handles().PagesEdit() : Handles().StartButton())
            ->setFocus();
        EXPECT_EQ(ringPixels(control), 0);
        control->setFocus();
        // Both long sides of the outline at least.
        EXPECT_GT(ringPixels(control), 2 * control->width()) << control->metaObject()->className();
    }
}

TEST_F(KeyboardTest, EnterInStepOneClicksStartAndEscStopsTheRun) {
    const auto& h = Handles();
    // Esc while idle does nothing.
    Shortcut(Qt::Key_Escape);
    EXPECT_EQ(Caption(), QString::fromUtf8(app::kIdleCaption));
    EXPECT_FALSE(Window().Harvest().Run().IsRunning());

    // The click's own check: an empty field warns.
    SetEditText(h.ForumEdit(), QString());
    Shown shown;
    AnswerMessageBox(QStringLiteral("确定"), &shown);
    Key(h.ForumEdit(), Qt::Key_Return);
    EXPECT_EQ(shown.title, QStringLiteral("请输入贴吧或页数"));
    EXPECT_EQ(Caption(), QString::fromUtf8(app::kIdleCaption));

    for (const app::ControlHandle field : {h.ForumEdit(), h.PagesEdit()}) {
        SetEditText(h.ForumEdit(), QStringLiteral("IE"));
        Key(field, field == h.ForumEdit() ? Qt::Key_Return : Qt::Key_Enter);
        EXPECT_EQ(Caption(), QString::fromUtf8(app::kRunningCaption));
        EXPECT_TRUE(Window().Harvest().Run().IsRunning());
        // Enter again only starts; it does not stop the run it started.
        Key(field, Qt::Key_Return);
        EXPECT_EQ(Caption(), QString::fromUtf8(app::kRunningCaption));
        Shortcut(Qt::Key_Escape);
        EXPECT_EQ(Caption(), QString::fromUtf8(app::kIdleCaption));
        EXPECT_FALSE(Window().Harvest().Run().IsRunning());
        EXPECT_EQ(TextOf(h.StatusLabel()), QString::fromUtf8(app::kIdleStatus));
    }
}

TEST_F(KeyboardTest, EnterInStepTwoClicksPreviewAndCtrlSClicksSave) {
    const auto& h = Handles();
    // Before a harvest and before a preview, Ctrl+S reaches a disabled 保存: nothing opens.
    Shortcut(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    HarvestToCompletion();
    SetEditText(h.PerRowEdit(), QString());
    Shown shown;
    AnswerMessageBox(QStringLiteral("确定"), &shown);
    Key(h.PerRowEdit(), Qt::Key_Return);
    EXPECT_EQ(shown.title, QStringLiteral("请输入头像个数或头像尺寸"));
    EXPECT_EQ(Window().Preview(), nullptr);

    SetEditText(h.PerRowEdit(), QStringLiteral("4"));
    Key(h.AvatarSizeEdit(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_NE(Window().Preview(), nullptr);
    EXPECT_EQ(Window().Preview()->size(), QSize(400, 500));
    EXPECT_TRUE(Enabled(h.SaveButton()));

    bool opened = false;
    WhenModal("QFileDialog", [&opened](QWidget* modal) {
        opened = true;
        static_cast<QDialog*>(modal)->reject();
    });
    Shortcut(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace app_test
