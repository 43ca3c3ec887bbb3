#include "app/runtime_services.h"

#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "app/window_drag.h"

namespace app {

int ReadProperty(const QWidget& widget, Property number) {
    // A window's outer rectangle includes the frame; a toolkit window has none of the system's.
    const QRect outer = widget.isWindow() ? widget.frameGeometry() : widget.geometry();
    switch (number) {
        case Property::Left:
            return outer.x();
        case Property::Top:
            return outer.y();
        case Property::Width:
            return outer.width();
        case Property::Height:
            return outer.height();
    }
    return 0;
}

void WriteProperty(QWidget& widget, Property number, int value) {
    const int position = std::clamp(value, -kMaxExtent, kMaxExtent);
    const int extent = std::clamp(value, 0, kMaxExtent);
    // The frame's thickness, so that the outer size comes out as asked.
    const QSize frame =
        widget.isWindow() ? widget.frameGeometry().size() - widget.size() : QSize(0, 0);
    switch (number) {
        // pos() and move() of a window are those of its outer rectangle already.
        case Property::Left:
            widget.move(position, widget.y());
            break;
        case Property::Top:
            widget.move(widget.x(), position);
            break;
        case Property::Width:
            widget.resize(std::max(0, extent - frame.width()), widget.height());
            break;
        case Property::Height:
            widget.resize(widget.width(), std::max(0, extent - frame.height()));
            break;
    }
}

QString ReadCaption(const QWidget& window) {
    return window.windowTitle();
}

void LoadWindow(QWidget& window) {
    if (!window.isVisible()) {
        window.show();
        return;
    }
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
}

std::uintptr_t WindowHandle(QWidget& window) {
    return std::uintptr_t(window.winId());
}

int SendWindowMessage(QWidget& window, int message, int wParam, int /*lParam*/) {
    if (message != WM_NCLBUTTONDOWN || wParam != HTCAPTION) {
        return 0;
    }
    // The window manager moves the window where it can; otherwise we follow the mouse ourselves.
    QWindow* handle = window.windowHandle();
    if (handle == nullptr || !handle->startSystemMove()) {
        StartWindowDrag(window);
    }
    return 0;
}

}  // namespace app
