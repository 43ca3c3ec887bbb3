/*
 * Sets up a shown window and an initialised toolkit for each test, shuts both down after it, and
 * records clicks handed to chosen controls.
 */
#include "tests/app/toolkit/toolkit_fixture.h"

#include "app/toolkit/skin_package.h"

namespace app::test {

ToolkitTest::ToolkitTest() : window(std::make_unique<QWidget>()) {
    EXPECT_TRUE(toolkit.InitToolkit(BackdropPicture(), true, SkinPackage()));
    window->setGeometry(50, 50, 301, 329);
    window->show();
}

ToolkitTest::~ToolkitTest() {
    // The window and its controls go before the toolkit is shut down.
    window.reset();
    toolkit.ShutdownToolkit();
}

void ToolkitTest::RecordClicks(ControlHandle handle) {
    toolkit.SetClickHandler(
        handle, [this](int kind, int event, ControlHandle h, int x, int y, int a, int b, int c) {
            clicks.push_back({kind, event, h, x, y, a, b, c});
        });
}

}  // namespace app::test
