// Window and control properties, read and written by number, with their clamps.

#include "app/runtime_services.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace app_test {
namespace {

using app::Property;

// Each case writes one value and reads it back. Left and Top keep negatives down to -32627; Width
// and Height stop at 0 below; every property stops at 32627 above. So 40000 reads 32627, and 32627
// itself passes unchanged.
TEST(RuntimeServicesTest, WritesClampPositionsAndSizes) {
    QWidget parent;
    parent.resize(400, 300);
    // The parent is only 400 x 300, yet positions and sizes far past it are kept, so the clamp
    // does not depend on the parent's size.
    auto* control = new QWidget(&parent);
    struct Case {
        Property number;
        int written;
        int read;
    };
    const Case cases[] = {
        {Property::Left, 12, 12},         {Property::Top, -7, -7},
        {Property::Left, -40000, -32627}, {Property::Top, 40000, 32627},
        {Property::Width, 120, 120},      {Property::Height, 0, 0},
        {Property::Width, -5, 0},         {Property::Height, 40000, 32627},
        {Property::Width, 32627, 32627},  {Property::Left, 32627, 32627},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("property " + std::to_string(int(c.number)) + " <- " +
                     std::to_string(c.written));
        app::WriteProperty(*control, c.number, c.written);
        EXPECT_EQ(app::ReadProperty(*control, c.number), c.read);
    }
}

// For a top-level window the four properties set the outer frame rectangle in screen coordinates,
// as frameGeometry confirms.
TEST(RuntimeServicesTest, WindowPropertiesAreTheOuterRectangleOnTheScreen) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Mosaro 1.1"));
    window.show();
    app::WriteProperty(window, Property::Left, 70);
    app::WriteProperty(window, Property::Top, 80);
    app::WriteProperty(window, Property::Width, 213);
    app::WriteProperty(window, Property::Height, 198);
    EXPECT_EQ(window.frameGeometry(), QRect(70, 80, 213, 198));
    EXPECT_EQ(app::ReadProperty(window, Property::Width), 213);
    // The caption read back is the title given to setWindowTitle.
    EXPECT_EQ(app::ReadCaption(window), QStringLiteral("Mosaro 1.1"));
}

}  // namespace
}  // namespace app_test
