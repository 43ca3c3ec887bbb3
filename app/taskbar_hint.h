#pragma once

// A window that belongs to another gets no task-bar entry of its own.

class QWidget;

namespace app {

// Asks the window manager to leave `window` out of task bars and pagers (the skip-taskbar and
// skip-pager states). Called as the window is about to be mapped: a window manager forgets a
// window's states once it is hidden. Nothing where the windows are not X11's.
void KeepOffTaskBar(QWidget& window);

}  // namespace app
