// The preview window docked beside the main window, owned by it, and how the program closes.

#include "app/window_pair.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/harvest_control.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "picture/image_registry.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class WindowPairTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        HarvestToCompletion();
        SetEditText(Handles().PerRowEdit(), QStringLiteral("5"));
        SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("40"));
        Click(Handles().PreviewButton());
        preview_ = Window().Preview();
        ASSERT_NE(preview_, nullptr);
    }

    QPoint DockedPlace() {
        const QRect main = Window().frameGeometry();
        return {main.x() + main.width() + app::DockGap, main.y()};
    }
    QPoint PreviewAt() { return preview_->frameGeometry().topLeft(); }

    app::PreviewWindow* preview_ = nullptr;
};

TEST_F(WindowPairTest, FirstPreviewStartsDocked) {
    EXPECT_EQ(PreviewAt(), QPoint(50 + 301 + 5, 50));
    EXPECT_TRUE(Window().Pair().PreviewDocked());
    EXPECT_TRUE(preview_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(preview_->size(), QSize(5 * 40, 4 * 40));  // 20 avatars, 5 to a row
}

// Owned: the window system keeps it above the main window, and it has no task-bar entry of its
// own (a tool window, with the skip-taskbar state where the windows are X11's).
TEST_F(WindowPairTest, PreviewIsAToolWindowOwnedByTheMainWindow) {
    EXPECT_EQ(preview_->windowType(), Qt::Tool);
    EXPECT_TRUE(preview_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(preview_->parentWidget(), &Window());
    ASSERT_NE(preview_->windowHandle(), nullptr);
    EXPECT_EQ(preview_->windowHandle()->transientParent(), Window().windowHandle());
}

TEST_F(WindowPairTest, PreviewGoesWithTheMinimisedMainWindowAndComesBackAsItWas) {
    struct Case {
        const char* name;
        QPoint moved;  // from the docked place before the main window is minimised
        bool docked;
    };
    const Case cases[] = {{"docked", {0, 0}, true}, {"apart", {150, 40}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview_->move(DockedPlace() + c.moved);
        QCoreApplication::processEvents();
        const QRect place = preview_->frameGeometry();
        ASSERT_EQ(Window().Pair().PreviewDocked(), c.docked);

        Window().showMinimized();
        ASSERT_TRUE(WaitFor([&] { return Window().isMinimized(); }, 5000));
        EXPECT_FALSE(preview_->isVisible());

        Window().showNormal();
        ASSERT_TRUE(WaitFor([&] { return preview_->isVisible(); }, 5000));
        EXPECT_FALSE(preview_->isMinimized());
        EXPECT_EQ(preview_->frameGeometry(), place);
        EXPECT_EQ(Window().Pair().PreviewDocked(), c.docked);
        // Still following the main window while docked.
        Window().move(Window().pos() + QPoint(7, 3));
        QCoreApplication::processEvents();
        EXPECT_EQ(PreviewAt() == DockedPlace(), c.docked);
        Window().move(50, 50);
        QCoreApplication::processEvents();
    }
}

TEST_F(WindowPairTest, PreviewMovedNearSnapsBackAndFarStays) {
    struct Case {
        int dx;  // from MainWindow's right edge to the preview's left edge
        int dy;  // between the tops
        bool snaps;
    };
    const Case cases[] = {
        {19, 0, true},  {-19, 0, true},  {20, 0, false},  {-20, 0, false},
        {5, 19, true},  {5, -19, true},  {5, 20, false},  {5, -20, false},
        {10, 15, true}, {100, 0, false}, {-19, 19, true}, {19, -20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dx " + std::to_string(c.dx) + " dy " + std::to_string(c.dy));
        const QRect main = Window().frameGeometry();
        const QPoint to(main.x() + main.width() + c.dx, main.y() + c.dy);
        preview_->move(to);
        QCoreApplication::processEvents();
        EXPECT_EQ(PreviewAt(), c.snaps ? DockedPlace() : to);
        EXPECT_EQ(Window().Pair().PreviewDocked(), c.snaps);
    }
}

TEST_F(WindowPairTest, PreviewFollowsTheMainWindowOnlyWhileDockedOrNear) {
    // Docked: it follows, keeping the gap and level tops.
    Window().move(200, 120);
    QCoreApplication::processEvents();
    EXPECT_EQ(PreviewAt(), DockedPlace());
    EXPECT_TRUE(Window().Pair().PreviewDocked());

    // Dragged 100 pixels away: no longer docked, and it stays when the main window moves.
    const QPoint away = DockedPlace() + QPoint(100, 0);
    preview_->move(away);
    Window().move(200, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(PreviewAt(), away);
    EXPECT_FALSE(Window().Pair().PreviewDocked());

    // The main window brought within the tolerance of it: the preview jumps to its place.
    const QRect main = Window().frameGeometry();
    Window().move(away.x() - main.width() - 12, away.y() + 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(PreviewAt(), DockedPlace());
    EXPECT_TRUE(Window().Pair().PreviewDocked());
}

TEST_F(WindowPairTest, PreviewIsDraggedByItsPicture) {
    // Where the window system offers no move of its own, the preview follows the mouse itself.
    QWidget* canvas = &preview_->Canvas();
    const QPoint grab(20, 20);
    const QPoint pressedAt = canvas->mapToGlobal(grab);
    // The mouse moves on the screen; the canvas under it moves too.
    const auto local = [&](int dx) { return canvas->mapFromGlobal(pressedAt + QPoint(dx, 0)); };
    QTest::mousePress(canvas, Qt::LeftButton, {}, grab);
    QTest::mouseMove(canvas, local(0));
    QTest::mouseMove(canvas, local(60));
    QTest::mouseMove(canvas, local(100));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, local(100));
    EXPECT_EQ(PreviewAt(), DockedPlace() + QPoint(100, 0));
    EXPECT_FALSE(Window().Pair().PreviewDocked());

    // Later moves of the mouse no longer move it.
    QTest::mouseMove(canvas, local(0));
    EXPECT_EQ(PreviewAt(), DockedPlace() + QPoint(100, 0));
}

TEST_F(WindowPairTest, PreviewRefusesToClose) {
    EXPECT_FALSE(preview_->close());
    QCloseEvent request;  // what Alt+F4 or the system's close command sends
    QCoreApplication::sendEvent(preview_, &request);
    EXPECT_FALSE(request.isAccepted());
    EXPECT_TRUE(preview_->isVisible());
    EXPECT_EQ(Window().Preview(), preview_);
}

TEST_F(WindowPairTest, ClosingAsksAndOnlyYesEndsTheProgram) {
    auto* closeButton = Window().findChild<QPushButton*>(QStringLiteral("mosaroCaptionClose"));
    ASSERT_NE(closeButton, nullptr);

    // 否, or the box dismissed without an answer: everything stays.
    for (const QString& answer : {QStringLiteral("否"), QString()}) {
        Shown shown;
        AnswerMessageBox(answer, &shown);
        closeButton->click();
        EXPECT_EQ(shown.title, QStringLiteral("确认关闭？"));
        EXPECT_EQ(shown.text, QStringLiteral("关闭当前程序？"));
        QCoreApplication::processEvents();
        ASSERT_FALSE(window_.isNull());
        EXPECT_TRUE(Window().isVisible());
        EXPECT_TRUE(preview_->isVisible());
    }

    // 是, closing by the system's command this time: both windows go and the avatars are
    // released, with a run still going.
    std::vector<int> ids;
    for (const auto& item : Window().Harvest().Run().AvatarIdList()) {
        ids.push_back(std::stoi(item));
    }
    ASSERT_FALSE(ids.empty());
    ASSERT_NE(picture::FindImage(ids.front()), nullptr);
    Click(Handles().StartButton());
    ASSERT_TRUE(Window().Harvest().Run().IsRunning());
    QPointer<QWidget> preview(preview_);
    AnswerMessageBox(QStringLiteral("是"));
    EXPECT_TRUE(Window().close());
    ASSERT_TRUE(WaitFor([&] { return window_.isNull(); }));
    EXPECT_TRUE(preview.isNull());
    for (const int id : ids) {
        EXPECT_EQ(picture::FindImage(id), nullptr) << "image " << id;
    }
}

}  // namespace
}  // namespace app_test
