// The preview as an owned window where a window manager runs: what the window manager is told
// (owner, type, skip-taskbar state, no frame), and what it then does with it when the main
// window is minimised, restored and raised, and when the picture is larger than the screen.

#include <QScreen>
#include <QTest>
#include <algorithm>

#include "app/preview_window.h"
#include "app/window_pair.h"
#include "tests/app/app_fixture.h"
#include "tests/app/x11_session.h"

namespace app_test {
namespace {

constexpr std::uint32_t kWithdrawn = 0;
constexpr std::uint32_t kIconic = 3;

// The ICCCM state the window manager gives a window (withdrawn when it gives none).
std::uint32_t WmState(std::uint32_t window) {
    const auto state = WindowProperty(window, "WM_STATE");
    return state.empty() ? kWithdrawn : state[0];
}

bool Holds(const std::vector<std::uint32_t>& values, std::uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class OwnedWindowX11Test : public AppTest {
  protected:
    void SetUp() override {
        if (!X11SkipReason().empty()) {
            GTEST_SKIP() << X11SkipReason();
        }
        AppTest::SetUp();
        HarvestToCompletion();
        SetEditText(Handles().PerRowEdit(), QStringLiteral("5"));
        SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("40"));
        Click(Handles().PreviewButton());
        preview_ = Window().Preview();
        ASSERT_NE(preview_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview_));
        main_ = std::uint32_t(Window().winId());
        own_ = std::uint32_t(preview_->winId());
    }
    void TearDown() override {
        if (X11SkipReason().empty()) {
            AppTest::TearDown();
        }
    }

    // Whether the preview lies above the main window in the window manager's stacking order.
    bool PreviewAbove() {
        const auto order = WindowProperty(RootWindow(), "_NET_CLIENT_LIST_STACKING");
        const auto main = std::find(order.begin(), order.end(), main_);
        const auto preview = std::find(order.begin(), order.end(), own_);
        return main != order.end() && preview != order.end() && preview > main;
    }

    app::PreviewWindow* preview_ = nullptr;
    std::uint32_t main_ = 0;
    std::uint32_t own_ = 0;
};

TEST_F(OwnedWindowX11Test, TheWindowManagerIsToldThePreviewBelongsToTheMainWindow) {
    EXPECT_EQ(WindowProperty(own_, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{main_});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Holds(WindowProperty(own_, "_NET_WM_STATE"),
                         AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"));
        },
        5000));
    EXPECT_TRUE(Holds(WindowProperty(own_, "_NET_WM_WINDOW_TYPE"),
                      AtomNamed("_NET_WM_WINDOW_TYPE_UTILITY")));
    // Motif hints: decorations asked for (flag 2), and none given.
    const auto motif = WindowProperty(own_, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3U);
    EXPECT_TRUE(motif[0] & 2);
    EXPECT_EQ(motif[2], 0U);
    EXPECT_EQ(preview_->frameGeometry(), preview_->geometry());
    // The main window keeps a task-bar entry.
    EXPECT_FALSE(
        Holds(WindowProperty(main_, "_NET_WM_STATE"), AtomNamed("_NET_WM_STATE_SKIP_TASKBAR")));
}

TEST_F(OwnedWindowX11Test, ThePreviewStaysAboveAndGoesAndComesBackWithTheMainWindow) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return PreviewAbove(); }, 5000));
    Window().raise();
    Window().activateWindow();
    QTest::qWait(200);
    EXPECT_TRUE(PreviewAbove());

    const QRect place = preview_->frameGeometry();
    Window().showMinimized();
    // Restored only once the window manager is done: the main window iconic, the preview
    // withdrawn (no WM_STATE, or Withdrawn), as when a person restores it later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return WmState(main_) == kIconic; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return WmState(own_) == kWithdrawn; }, 5000));
    EXPECT_FALSE(Viewable(own_));
    EXPECT_FALSE(preview_->isVisible());

    Window().showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Viewable(main_) && Viewable(own_); }, 5000))
        << "main " << Viewable(main_) << " preview " << Viewable(own_) << " visible "
        << preview_->isVisible() << " minimised " << Window().isMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview_->frameGeometry() == place; }, 5000))
        << "at " << preview_->frameGeometry().x() << "," << preview_->frameGeometry().y();
    EXPECT_TRUE(Window().Pair().PreviewDocked());
    // Shown again, it is again kept off the task bar and above its owner.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return Holds(WindowProperty(own_, "_NET_WM_STATE"),
                         AtomNamed("_NET_WM_STATE_SKIP_TASKBAR"));
        },
        5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return PreviewAbove(); }, 5000));
}

// A picture larger than the screen: the window manager has no cause to move the preview, which
// stays docked within the screen beside the main window, leaving it in view.
TEST_F(OwnedWindowX11Test, APictureLargerThanTheScreenKeepsThePreviewDockedWithinIt) {
    const QRect screen = Window().screen()->availableGeometry();
    SetEditText(Handles().PerRowEdit(), QStringLiteral("4"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("400"));  // 1600 x 2000
    ASSERT_TRUE(screen.width() < 1600 && screen.height() < 2000);
    Click(Handles().PreviewButton());
    const QRect docked(QPoint(50 + 301 + 5, 50), screen.bottomRight());
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview_->frameGeometry() == docked; }, 5000))
        << preview_->frameGeometry().x() << "," << preview_->frameGeometry().y() << " "
        << preview_->width() << "x" << preview_->height();
    QTest::qWait(300);  // whatever the window manager does next
    EXPECT_EQ(preview_->frameGeometry(), docked);
    EXPECT_TRUE(Window().Pair().PreviewDocked());
    EXPECT_FALSE(preview_->frameGeometry().intersects(Window().frameGeometry()));
}

}  // namespace
}  // namespace app_test
