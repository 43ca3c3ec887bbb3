#pragma once

// The handles of the main window's toolkit controls, as the toolkit returned them; all 0 until
// the main window's created handler fills them.

#include <array>

#include "app/toolkit/ui_toolkit.h"

namespace app {

struct ControlHandles {
    // Step one's group, step two's group.
    std::array<ControlHandle, 2> GroupBoxHandles{};
    // StartButton, PreviewButton, SaveButton.
    std::array<ControlHandle, 3> ButtonHandles{};
    // ForumEdit, PagesEdit, PerRowEdit, AvatarSizeEdit.
    std::array<ControlHandle, 4> EditHandles{};
    // "目标贴吧：", "取几页ID(每页20人)", StatusLabel, "头像尺寸：", "每行头像个数：".
    std::array<ControlHandle, 5> LabelHandles{};

    ControlHandle StartButton() const { return ButtonHandles[0]; }
    ControlHandle PreviewButton() const { return ButtonHandles[1]; }
    ControlHandle SaveButton() const { return ButtonHandles[2]; }
    ControlHandle ForumEdit() const { return EditHandles[0]; }
    ControlHandle PagesEdit() const { return EditHandles[1]; }
    ControlHandle PerRowEdit() const { return EditHandles[2]; }
    ControlHandle AvatarSizeEdit() const { return EditHandles[3]; }
    ControlHandle StatusLabel() const { return LabelHandles[2]; }
};

}  // namespace app
