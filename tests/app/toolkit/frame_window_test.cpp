/*
 * Tests FrameWindow, which makes a window frameless and gives it the toolkit's own caption bar
 * with buttons chosen by an options number, a backdrop behind its controls and an optional opening
 * effect. The cases check the caption bar's look and buttons, that its close button goes through
 * the window's closeEvent, that dragging it moves the window, and that every opening effect ends
 * with the window whole or is stopped by hiding it or by shutting the toolkit down.
 */
#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "app/toolkit/caption_bar.h"
#include "app/toolkit/open_effect.h"
#include "tests/app/toolkit/toolkit_fixture.h"

namespace app::test {
namespace {

using Frames = ToolkitTest;

// A window that asks, like the main window, before it lets itself be closed.
class AskingWindow : public QWidget {
  public:
    // When true, closeEvent accepts the close; asked counts how often it was consulted.
    bool allow = false;
    int asked = 0;

  protected:
    void closeEvent(QCloseEvent* event) override {
        ++asked;
        event->setAccepted(allow);
    }
};

// Names are sorted so the comparison does not depend on the order the bar created its buttons in.
QStringList CaptionButtons(QWidget* window) {
    QStringList names;
    for (auto* button : window->findChildren<CaptionButton*>()) {
        names << button->objectName();
    }
    names.sort();
    return names;
}

// Each options value is compared with the buttons it must give; 32 gives a bar with no buttons at
// all.
TEST_F(Frames, CaptionBarCarriesTheButtonsTheOptionsAskFor) {
    const struct {
        int options;
        QStringList buttons;
    } cases[] = {
        {165, {"mosaroCaptionClose", "mosaroCaptionMinimise"}},
        {7, {"mosaroCaptionClose", "mosaroCaptionMaximise", "mosaroCaptionMinimise"}},
        {32, {}},
    };
    for (const auto& c : cases) {
        // A fresh, never-shown window for each case, so the cases share no frame.
        QWidget framed;
        framed.resize(301, 329);
        toolkit.FrameWindow(&framed, c.options, "Mosaro 1.1", 36);
        EXPECT_TRUE(framed.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(CaptionButtons(&framed), c.buttons) << c.options;
        auto* bar = framed.findChild<CaptionBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->Caption(), "Mosaro 1.1");
        // The bar spans the full 301-pixel width at the top, CaptionBar::Height tall.
        EXPECT_EQ(bar->geometry(), QRect(0, 0, 301, CaptionBar::Height));
        EXPECT_EQ(bar->font().pixelSize(), 14);
        EXPECT_TRUE(bar->font().bold());
    }
}

// The fixture's window is already shown at 50,50 with size 301x329; making it frameless must not
// leave it hidden or moved.
TEST_F(Frames, FramingAShownWindowKeepsItShownInPlace) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), QRect(50, 50, 301, 329));
}

TEST_F(Frames, CloseButtonGoesThroughTheWindowsOwnCloseHandling) {
    AskingWindow framed;
    toolkit.FrameWindow(&framed, 165, "Mosaro 1.1", 36);
    framed.show();
    auto* close = framed.findChild<QPushButton*>("mosaroCaptionClose");
    // The first click asks and is refused, so the window stays; only once allow is set does the
    // second click hide it.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(framed.asked, 1);
    EXPECT_TRUE(framed.isVisible());
    framed.allow = true;
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(framed.asked, 2);
    EXPECT_FALSE(framed.isVisible());
}

TEST_F(Frames, MinimiseButtonMinimises) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    QTest::mouseClick(window->findChild<QPushButton*>("mosaroCaptionMinimise"), Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());
}

TEST_F(Frames, DraggingTheCaptionBarMovesTheWindow) {
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    auto* bar = window->findChild<CaptionBar*>();
    const QPoint grab(60, 10);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        // The global position is mapped from the bar's place at the moment of sending, so after
        // the window moves it follows the bar.
        QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &event);
    };
    const QPoint start = window->pos();
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    // The bar moves with the window, so each place is given in the bar's present coordinates.
    send(QEvent::MouseMove, grab + QPoint(40, 25), Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(40, 25));
    send(QEvent::MouseMove, grab + QPoint(-10, -5), Qt::LeftButton);
    // The second move is -10,-5 from the grab point in the moved bar's coordinates, so the
    // window's total offset is 40-10, 25-5, that is 30,20.
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    send(QEvent::MouseButtonRelease, grab, Qt::NoButton);
    send(QEvent::MouseMove, grab + QPoint(30, 30), Qt::NoButton);
    // After release a move with no button held must leave the window where it was.
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
}

TEST_F(Frames, BackdropLiesBehindTheControls) {
    // The group box exists before framing, so the backdrop added by FrameWindow must still come
    // before it among the window's children, that is, lie below it.
    const ControlHandle group =
        toolkit.CreateGroupBox(Place(15, 25, 270, 150), "第一步", 15, 1, true, false, 2);
    toolkit.FrameWindow(window.get(), 165, "Mosaro 1.1", 36);
    auto* backdrop = window->findChild<QWidget*>("mosaroBackdrop");
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->geometry(), window->rect());
    EXPECT_EQ(
        window->children().indexOf(backdrop) < window->children().indexOf(toolkit.Widget(group)),
        true);
    // Beside the group box the backdrop shows: blue-green, not the window's grey.
    const QColor beside = window->grab().toImage().pixelColor(7, 300);
    EXPECT_GT(beside.green(), beside.red() + 40);
    EXPECT_GT(beside.blue(), beside.red() + 40);
    window->resize(400, 400);
    // The backdrop keeps covering the whole window after a resize.
    EXPECT_EQ(backdrop->geometry(), window->rect());
}

// A running opening effect shows as a child widget with this name.
bool EffectRunning(QWidget* window) {
    return window->findChild<QWidget*>("mosaroOpenEffect") != nullptr;
}

TEST_F(Frames, OpenEffectsPlayOnShowAndAlwaysEndWithTheWindowWhole) {
    // Each effect number that plays must be running right after show and gone within five effect
    // lengths, leaving full opacity and the original size.
    for (int effect : {1, 2, 3, 4, 5, 6, 7, 8, 10}) {
        QWidget framed;
        framed.resize(301, 329);
        toolkit.SetOpenEffect(effect);
        toolkit.FrameWindow(&framed, 165, "Mosaro 1.1", 36);
        framed.show();
        EXPECT_TRUE(EffectRunning(&framed)) << effect;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !EffectRunning(&framed); }, OpenEffectMilliseconds * 5))
            << effect;
        EXPECT_EQ(framed.windowOpacity(), 1.0);
        EXPECT_EQ(framed.size(), QSize(301, 329));
    }
    // These numbers start no effect at all.
    for (int none : {0, 9, 11, -1}) {
        QWidget framed;
        toolkit.SetOpenEffect(none);
        toolkit.FrameWindow(&framed, 165, "Mosaro 1.1", 36);
        framed.show();
        EXPECT_FALSE(EffectRunning(&framed)) << none;
    }
}

TEST_F(Frames, HidingAWindowEndsItsOpenEffectAtOnce) {
    toolkit.SetOpenEffect(2);
    QWidget framed;
    toolkit.FrameWindow(&framed, 165, "Mosaro 1.1", 36);
    framed.show();
    ASSERT_TRUE(EffectRunning(&framed));
    framed.hide();
    // Deferred deletions are processed first, so an effect widget scheduled with deleteLater no
    // longer shows up as a child.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(EffectRunning(&framed));
    toolkit.ShutdownToolkit();  // and shutting down with one running ends it too
    framed.show();
    EXPECT_FALSE(EffectRunning(&framed));
}

}  // namespace
}  // namespace app::test
