// The preview on a screen smaller than its picture: the window stays docked beside the main
// window, within the screen's available area, and shows the picture's top-left part; the whole
// picture opens beside them. Pictures the screen holds keep their exact size.

#include <QScreen>
#include <QTest>

#include "app/picture_viewer.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "tests/app/app_fixture.h"

namespace app_test {
namespace {

class PreviewScreenTest : public AppTest {};

TEST_F(PreviewScreenTest, TheWindowStaysWithinTheScreenDockedAndShowsThePicturesTopLeft) {
    const QRect screen = Window().screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(640, 400)) << "not the small screen this binary asks for";
    HarvestToCompletion();  // 20 members

    struct Case {
        const char* perRow;
        const char* size;
        QSize picture;
        QSize window;
    };
    // Docked at (356, 50), the window has 284 x 350 pixels of the screen to its right and below.
    const Case cases[] = {
        {"5", "40", {200, 160}, {200, 160}},    // fits: the picture's size exactly
        {"20", "50", {1000, 50}, {284, 50}},    // wider than the screen
        {"1", "30", {30, 600}, {30, 350}},      // taller
        {"4", "200", {800, 1000}, {284, 350}},  // both
        {"10", "64", {640, 128}, {640, 128}},   // as wide as the screen: its exact size, as ever
        {"5", "40", {200, 160}, {200, 160}},    // and back to a small one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.perRow) + " a row, size " + c.size);
        SetEditText(Handles().PerRowEdit(), QString::fromUtf8(c.perRow));
        SetEditText(Handles().AvatarSizeEdit(), QString::fromUtf8(c.size));
        Click(Handles().PreviewButton());
        app::PreviewWindow* preview = Window().Preview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->frameGeometry(), QRect(QPoint(50 + 301 + 5, 50), c.window));
        EXPECT_FALSE(preview->frameGeometry().intersects(Window().frameGeometry()));
        EXPECT_TRUE(Window().Pair().PreviewDocked());
        // The canvas holds the whole picture, and the window shows its top-left part.
        app::PreviewCanvas& canvas = preview->Canvas();
        EXPECT_EQ(QSize(canvas.Picture().Width(), canvas.Picture().Height()), c.picture);
        EXPECT_EQ(canvas.geometry(), QRect(QPoint(0, 0), c.picture));
        const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage drawn = canvas.grab(QRect(QPoint(0, 0), c.window))
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, drawn);
        EXPECT_EQ(preview->Cells().Count(), 20U);

        // The whole picture opens by itself when the screen cannot show it all.
        const bool larger = c.picture.width() > 640 || c.picture.height() > 400;
        app::PictureViewer* viewer = Window().Viewer();
        EXPECT_EQ(viewer != nullptr && viewer->isVisible(), larger);
        if (larger) {
            EXPECT_EQ(viewer->Picture().size(), c.picture);
            EXPECT_TRUE(viewer->Fitting());
            EXPECT_TRUE(screen.contains(viewer->frameGeometry()));
            viewer->close();
        }
    }

    // The room is counted from where the window stands: here 334 x 300.
    Window().move(0, 100);
    ASSERT_EQ(Window().Preview()->frameGeometry().topLeft(), QPoint(301 + 5, 100));
    SetEditText(Handles().PerRowEdit(), QStringLiteral("4"));
    SetEditText(Handles().AvatarSizeEdit(), QStringLiteral("200"));
    Click(Handles().PreviewButton());
    EXPECT_EQ(Window().Preview()->frameGeometry(), QRect(301 + 5, 100, 334, 300));
    EXPECT_TRUE(Window().Pair().PreviewDocked());
}

}  // namespace
}  // namespace app_test
