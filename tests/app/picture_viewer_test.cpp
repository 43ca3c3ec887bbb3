// The preview's right-click menu and the whole picture in a window of its own: fitted to the
// screen, zoomed around the pointer, panned, 1:1 and fit keys, following a new preview; the
// preview window keeps the size its layout gave it; a picture larger than the screen opens it by
// itself beside the preview; every window carries the program's icon; hovering a face names its
// member as the preview does.

#include "app/picture_viewer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include "app/gbk_text.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "app/program_icon.h"
#include "tests/app/app_fixture.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/url_coding.h"

namespace app_test {
namespace {

class PictureViewerTest : public AppTest {
  protected:
    // 20 avatars two to a row of 100 pixels: a picture ten times as tall as it is wide.
    void SetUp() override {
        AppTest::SetUp();
        HarvestToCompletion();
        SetEditText(Handles().PerRowEdit(), QStringLiteral("2"));
        SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("100"));
        Click(Handles().PreviewButton());
        preview_ = Window().Preview();
        ASSERT_NE(preview_, nullptr);
    }

    QAction* MenuEntry(const QString& text) {
        for (QAction* action : preview_->Menu().actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    app::PictureViewer* OpenViewer() {
        QAction* whole = MenuEntry(QStringLiteral("查看整幅图片"));
        EXPECT_NE(whole, nullptr);
        if (whole == nullptr) {
            return nullptr;
        }
        whole->trigger();
        app::PictureViewer* viewer = Window().Viewer();
        EXPECT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer != nullptr && QTest::qWaitForWindowExposed(viewer));
        return viewer;
    }

    static void Wheel(QWidget* widget, QPointF at, int notches) {
        QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget, &wheel);
    }

    app::PreviewWindow* preview_ = nullptr;
};

TEST_F(PictureViewerTest, RightClickOpensTheMenuAndTheLeftButtonStillDrags) {
    QWidget* canvas = &preview_->Canvas();
    // A right press does not move the window; the menu event that follows opens the menu.
    const QPoint before = preview_->frameGeometry().topLeft();
    QTest::mousePress(canvas, Qt::RightButton, {}, QPoint(30, 30));
    QTest::mouseMove(canvas, QPoint(90, 30));
    QTest::mouseRelease(canvas, Qt::RightButton, {}, QPoint(90, 30));
    EXPECT_EQ(preview_->frameGeometry().topLeft(), before);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(30, 30),
                                canvas->mapToGlobal(QPoint(30, 30)));
    QCoreApplication::sendEvent(canvas, &menuEvent);
    EXPECT_TRUE(preview_->Menu().isVisible());
    EXPECT_NE(MenuEntry(QStringLiteral("查看整幅图片")), nullptr);
    preview_->Menu().hide();
    EXPECT_TRUE(Window().Pair().PreviewDocked());

    const QPoint pressedAt = canvas->mapToGlobal(QPoint(20, 20));
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(canvas, canvas->mapFromGlobal(pressedAt));
    QTest::mouseMove(canvas, canvas->mapFromGlobal(pressedAt + QPoint(80, 0)));
    QTest::mouseRelease(canvas, Qt::LeftButton, {},
                        canvas->mapFromGlobal(pressedAt + QPoint(80, 0)));
    EXPECT_EQ(preview_->frameGeometry().topLeft(), before + QPoint(80, 0));
}

TEST_F(PictureViewerTest, ShowsTheWholePictureFittedWithoutCopyingIt) {
    const QRect previewBefore = preview_->frameGeometry();
    app::PictureViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);

    // An ordinary window of its own: framed, resizable, not docked, with the program's icon.
    EXPECT_TRUE(viewer->isWindow());
    EXPECT_FALSE(viewer->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(viewer->minimumSize(), viewer->maximumSize());
    EXPECT_FALSE(viewer->windowIcon().isNull());
    EXPECT_EQ(viewer->windowTitle(),
              QStringLiteral("整幅图片 200 × 1000（%1%）").arg(std::lround(viewer->Scale() * 100)));

    // Within the screen, and the whole picture inside the window, touching it on two sides.
    const QRect screen = viewer->screen()->availableGeometry();
    EXPECT_LE(viewer->height(), screen.height());
    EXPECT_LE(viewer->width(), screen.width());
    EXPECT_TRUE(viewer->Fitting());
    const QRectF shown(viewer->Offset(), QSizeF(200, 1000) * viewer->Scale());
    EXPECT_NEAR(shown.top(), 0, 1e-9);
    EXPECT_NEAR(shown.bottom(), viewer->height(), 1e-6);
    EXPECT_NEAR(shown.center().x(), viewer->width() / 2.0, 1e-6);

    // It paints the canvas's own memory picture.
    const picture::Canvas& canvas = preview_->Canvas().Picture();
    EXPECT_EQ(viewer->Picture().constBits(), canvas.Row(0));
    const QImage painted = viewer->grab().toImage();
    const QPoint cellMiddle = (viewer->Offset() + QPointF(150, 450) * viewer->Scale()).toPoint();
    const QColor seen = painted.pixelColor(cellMiddle);
    const std::uint8_t* bgr = canvas.Row(450) + 150 * 3;
    EXPECT_NEAR(seen.red(), bgr[2], 12);
    EXPECT_NEAR(seen.green(), bgr[1], 12);
    EXPECT_NEAR(seen.blue(), bgr[0], 12);

    // The preview window keeps what the layout gave it, within the screen.
    EXPECT_EQ(preview_->frameGeometry(), previewBefore);
    EXPECT_TRUE(screen.contains(previewBefore));
    EXPECT_EQ(preview_->Canvas().size(), QSize(200, 1000));
}

TEST_F(PictureViewerTest, ZoomsAroundThePointerPansAndHasOneToOneAndFitKeys) {
    app::PictureViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    const double fit = viewer->Scale();

    // The wheel: the picture's point under the pointer stays under it, along the height; the
    // picture, narrower than the window, stays centred across.
    const QPointF pointer(viewer->width() / 2.0 + 20, viewer->height() / 3.0);
    const QPointF underPointer = (pointer - viewer->Offset()) / viewer->Scale();
    Wheel(viewer, pointer, 2);
    EXPECT_NEAR(viewer->Scale(), fit * 1.25 * 1.25, 1e-9);
    EXPECT_FALSE(viewer->Fitting());
    const QPointF stillUnder = (pointer - viewer->Offset()) / viewer->Scale();
    EXPECT_NEAR(stillUnder.y(), underPointer.y(), 1e-6);
    EXPECT_NEAR(viewer->Offset().x() + 100 * viewer->Scale(), viewer->width() / 2.0, 1e-6);
    // Zoomed in far enough to be wider than the window, the point stays across too.
    Wheel(viewer, pointer, 6);
    const QPointF deepUnder = (pointer - viewer->Offset()) / viewer->Scale();
    EXPECT_NEAR(deepUnder.x(), stillUnder.x(), 1e-6);
    EXPECT_NEAR(deepUnder.y(), stillUnder.y(), 1e-6);
    Wheel(viewer, pointer, -6);
    Wheel(viewer, pointer, -2);
    EXPECT_NEAR(viewer->Scale(), fit, 1e-9);

    // 1: one picture pixel to a screen pixel.
    QTest::keyClick(viewer, Qt::Key_1);
    EXPECT_DOUBLE_EQ(viewer->Scale(), 1.0);

    // A drag pans; the picture never leaves a gap at its edges.
    const QPointF before = viewer->Offset();
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseMove(viewer, QPoint(100, 260));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(100, 260));
    EXPECT_NEAR(viewer->Offset().y(), before.y() - 40, 1e-9);
    EXPECT_NEAR(viewer->Offset().x(), before.x(), 1e-9);  // narrower than the window: centred
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(100, 10));
    QTest::mouseMove(viewer, QPoint(100, 590));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(100, 590));
    EXPECT_DOUBLE_EQ(viewer->Offset().y(), 0.0);

    // F (or 0): the whole picture again, and so after a resize of the window.
    QTest::keyClick(viewer, Qt::Key_F);
    EXPECT_TRUE(viewer->Fitting());
    EXPECT_NEAR(viewer->Scale(), fit, 1e-9);
    viewer->resize(viewer->width(), viewer->height() / 2);
    EXPECT_NEAR(viewer->Scale(), double(viewer->height()) / 1000, 1e-9);
}

TEST_F(PictureViewerTest, FollowsANewPreview) {
    app::PictureViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    Wheel(viewer, QPointF(50, 50), 3);
    SetEditText(Handles().PerRowEdit(), QStringLiteral("10"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("30"));
    Click(Handles().PreviewButton());
    EXPECT_EQ(viewer->Picture().size(), QSize(300, 60));
    EXPECT_EQ(viewer->Picture().constBits(), preview_->Canvas().Picture().Row(0));
    EXPECT_TRUE(viewer->Fitting());
    EXPECT_NEAR(viewer->Scale(), std::min(viewer->width() / 300.0, viewer->height() / 60.0), 1e-9);
    EXPECT_TRUE(viewer->windowTitle().startsWith(QStringLiteral("整幅图片 300 × 60")));
}

TEST_F(PictureViewerTest, OpensByItselfBesideAPictureLargerThanTheScreen) {
    const QRect screen = preview_->screen()->availableGeometry();
    ASSERT_GT(1000, screen.height()) << "the fixture's picture is to be taller than the screen";
    // The fixture's preview opened it, fitted; the person can close it.
    app::PictureViewer* viewer = Window().Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->Fitting());
    EXPECT_LE(viewer->Scale() * 1000, viewer->height() + 1e-6);
    EXPECT_TRUE(viewer->close());
    EXPECT_FALSE(viewer->isVisible());

    struct Case {
        const char* perRow;
        const char* size;
        QSize picture;
        bool opens;
        bool roomBeside;  // the screen has a part free of both windows that holds it
    };
    const Case cases[] = {
        {"10", "30", {300, 60}, false, false},
        {"1", "100", {100, 2000}, true, true},  // taller than the screen
        {"20", "50", {1000, 50}, true, false},  // wider than the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perRow) + " a row, size " + c.size);
        viewer->close();
        SetEditText(Handles().PerRowEdit(), QString::fromUtf8(c.perRow));
        SetEditText(Handles().AvatarSizeEdit(), QString::fromUtf8(c.size));
        Click(Handles().PreviewButton());
        // The preview is drawn as ever; its window shows what the screen holds of it.
        EXPECT_EQ(preview_->Canvas().size(), c.picture);
        if (c.opens) {
            EXPECT_TRUE(screen.contains(preview_->frameGeometry()));
        } else {
            EXPECT_EQ(preview_->size(), c.picture);
        }
        EXPECT_EQ(preview_->frameGeometry().topLeft(), QPoint(50 + 301 + 5, 50));
        EXPECT_EQ(viewer->isVisible(), c.opens);
        if (!c.opens) {
            continue;
        }
        EXPECT_TRUE(viewer->Fitting());
        EXPECT_EQ(viewer->Picture().size(), c.picture);
        const QRectF shown(viewer->Offset(), QSizeF(c.picture) * viewer->Scale());
        EXPECT_TRUE(QRectF(viewer->rect()).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(shown));
        EXPECT_TRUE(screen.contains(viewer->frameGeometry()));
        if (c.roomBeside) {
            EXPECT_FALSE(viewer->frameGeometry().intersects(preview_->frameGeometry()));
            EXPECT_FALSE(viewer->frameGeometry().intersects(Window().frameGeometry()));
        }
    }
}

TEST_F(PictureViewerTest, EveryWindowCarriesTheProgramsIcon) {
    app::PictureViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(&Window()), static_cast<QWidget*>(preview_),
                            static_cast<QWidget*>(viewer)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_FALSE(window->windowIcon().pixmap(32, 32).isNull());
    }
    // The copy carried in the program stands in where no icon theme has one.
    EXPECT_FALSE(QIcon(QStringLiteral(":/mosaro/icons/48.png")).isNull());
    EXPECT_EQ(QImage(QStringLiteral(":/mosaro/icons/48.png")).size(), QSize(48, 48));
}

TEST_F(PictureViewerTest, HoveringAFaceNamesItsMemberAtAnyZoom) {
    app::PictureViewer* viewer = OpenViewer();
    ASSERT_NE(viewer, nullptr);
    const auto members = sample_forum::Members("IE", 20);
    // The tooltip shown for a hover at the picture's point `onPicture`; empty when none.
    const auto hoverText = [&](QPointF onPicture) {
        const QPoint at = (viewer->Offset() + onPicture * viewer->Scale()).toPoint();
        QHelpEvent hover(QEvent::ToolTip, at, viewer->mapToGlobal(at));
        QCoreApplication::sendEvent(viewer, &hover);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const auto named = [&](int member) {
        const QString name = app::FromGbk(web::UrlDecode(members[member].name));
        return Qt::convertFromPlainText(name, Qt::WhiteSpaceNoWrap);
    };
    // Fitted (a fraction of a pixel a picture pixel) and zoomed in about a face far down.
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "zoomed" : "fitted");
        if (zoomed) {
            viewer->ZoomAt(viewer->Offset() + QPointF(150, 950) * viewer->Scale(), 6.0);
            ASSERT_GT(viewer->Scale(), 1.0);
        }
        // Two to a row of 100 pixels: member k's face spans (k % 2, k / 2) * 100 + [0, 100).
        for (const int member : {1, 10, 19}) {
            SCOPED_TRACE("member " + std::to_string(member));
            const QPointF cell((member % 2) * 100, (member / 2) * 100);
            EXPECT_EQ(hoverText(cell + QPointF(50, 50)), named(member));
            EXPECT_EQ(hoverText(cell + QPointF(90, 10)), named(member));  // near a corner
        }
    }
    // The surround beside the picture names nobody, and the tooltip goes.
    viewer->FitToWindow();
    ASSERT_GT(viewer->Offset().x(), 2.0);
    hoverText(QPointF(50, 50));
    ASSERT_TRUE(QToolTip::isVisible());
    hoverText(QPointF(-2 / viewer->Scale(), 50));
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

}  // namespace
}  // namespace app_test
