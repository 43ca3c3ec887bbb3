#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "app/toolkit/ui_toolkit.h"

namespace app::test {

// One click as a handler received it.
struct Click {
    int kind, event;
    ControlHandle handle;
    int x, y, a, b, c;
};

// A shown window with a toolkit that has its skin, and a record of the clicks handed to
// RecordClicks handlers.
class ToolkitTest : public testing::Test {
  protected:
    ToolkitTest();
    ~ToolkitTest() override;

    ControlPlace Place(int x, int y, int width, int height) {
        return {window.get(), x, y, width, height};
    }
    void RecordClicks(ControlHandle handle);

    std::unique_ptr<QWidget> window;
    UiToolkit toolkit;
    std::vector<Click> clicks;
};

}  // namespace app::test
