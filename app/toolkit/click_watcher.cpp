/*
 * Installs itself as an event filter on the widget it is given, which also becomes its parent. It
 * calls the callback with the release point when a left press is followed by a left release inside
 * the enabled widget.
 */
#include "app/toolkit/click_watcher.h"

#include <QMouseEvent>
#include <QWidget>

namespace app {

ClickWatcher::ClickWatcher(QWidget* widget, std::function<void(QPoint)> onClick)
    : QObject(widget), onClick_(std::move(onClick)) {
    widget->installEventFilter(this);
}

bool ClickWatcher::eventFilter(QObject* watched, QEvent* event) {
    // The parent is the constructor's widget; events of any other object pass through untouched.
    auto* widget = static_cast<QWidget*>(parent());
    if (watched != widget) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                           widget->rect().contains(at) && widget->isEnabled();
        pressed_ = false;
        if (click) {
            onClick_(at);
        }
    } else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::Hide) {
        // Disabling or hiding between press and release cancels the pending click.
        pressed_ = false;
    }
    // Returning false lets the widget handle every event as well.
    return false;
}

}  // namespace app
