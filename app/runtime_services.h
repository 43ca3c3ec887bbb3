#pragma once

// The window services the program's logic is written against: numbered properties of windows
// and controls, loading a window, its system handle, and the one window message it sends.

#include <QString>
#include <cstdint>

#include "picture/grid/collage_layout.h"

class QWidget;

namespace app {

// Property numbers 0 to 3: the outer rectangle, in screen coordinates for a window and in the
// parent's client area for a control. (Number 8 is ReadCaption; number 10 belongs to the save
// dialog.)
enum class Property { Left = 0, Top = 1, Width = 2, Height = 3 };

// Writes clamp widths and heights to 0..kMaxExtent and positions to -kMaxExtent..kMaxExtent.
inline constexpr int kMaxExtent = picture::kMaxExtent;

int ReadProperty(const QWidget& widget, Property number);
// Acts at once, without activating the window.
void WriteProperty(QWidget& widget, Property number, int value);
// Property 8: a window's caption.
QString ReadCaption(const QWidget& window);

// Shows the window; one that is already shown is restored and activated.
void LoadWindow(QWidget& window);
// The window's system handle (its X11 window id).
std::uintptr_t WindowHandle(QWidget& window);

inline constexpr int WM_NCLBUTTONDOWN = 161;
inline constexpr int HTCAPTION = 2;
// WM_NCLBUTTONDOWN with HTCAPTION moves the window with the mouse until the button is released,
// as if its caption had been grabbed. Other messages are ignored. Gives 0.
int SendWindowMessage(QWidget& window, int message, int wParam, int lParam);

}  // namespace app
