#pragma once

// A window that belongs to another gets no task-bar entry of its own.

class QWidget;

namespace app {

// Asks the window manager to leave `window` out of task bars and pagers (the skip-taskbar and
// skip-pager states) each time it is shown: set on the window before it is mapped, and asked of
// the window manager once it is, as a window manager forgets a window's states when it is
// hidden and may be slow to. Called once, when the window is made; nothing where the windows
// are not X11's.
void KeepOffTaskBar(QWidget& window);

}  // namespace app
