#pragma once

// The main window's keyboard: Tab walks the controls in reading order; Enter in step one's
// fields clicks 合个影吧 (while idle) and in step two's clicks 预览; Ctrl+S clicks 保存; Esc clicks
// 我要停止 while a run goes on. Each key clicks the button itself, so the click takes the same road
// as the mouse's (its input check and warning, and nothing while the button is disabled).

class QWidget;

namespace app {

struct ControlHandles;
class UiToolkit;

void BindMainWindowKeys(QWidget& window, UiToolkit& toolkit, const ControlHandles& handles);

}  // namespace app
