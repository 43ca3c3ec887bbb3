#include "app/toolkit/skin_controls.h"

#include <QMouseEvent>

namespace app {

QPoint SkinButton::ClickPosition() const {
    return releasedAt_.value_or(rect().center());
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
    // clicked() is emitted from inside the base handler, so the place is known while it runs.
    releasedAt_ = event->position().toPoint();
    QPushButton::mouseReleaseEvent(event);
    releasedAt_.reset();
}

}  // namespace app
