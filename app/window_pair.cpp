/*
 * Keeps the preview window docked beside the main window by reading and writing window properties
 * through runtime services. The docked place is the main window's left plus width plus DockGap, at
 * the same top: main left 100 and width 400 give preview left 505. Each event handler does nothing
 * until SetPreview has given a preview.
 */
#include "app/window_pair.h"

#include <QWidget>

#include "app/runtime_services.h"

namespace app {

void WindowPair::SnapPreview() {
    if (preview_ == nullptr) {
        return;
    }
    snapping_ = true;
    WriteProperty(
        *preview_, Property::Left,
        ReadProperty(main_, Property::Left) + ReadProperty(main_, Property::Width) + DockGap);
    WriteProperty(*preview_, Property::Top, ReadProperty(main_, Property::Top));
    snapping_ = false;
}

// preview_ must be set. Example: main left 100, width 400, preview left 515 gives dx 15, near;
// left 520 gives 20, not near.
bool WindowPair::Near() const {
    const int dx = ReadProperty(*preview_, Property::Left) - ReadProperty(main_, Property::Width) -
                   ReadProperty(main_, Property::Left);
    const int dy = ReadProperty(*preview_, Property::Top) - ReadProperty(main_, Property::Top);
    return dx >= -DockTolerance && dx <= DockTolerance && dy >= -DockTolerance &&
           dy <= DockTolerance;
}

void WindowPair::OnPreviewCreated() {
    docked_ = true;
    SnapPreview();
}

void WindowPair::OnPreviewMoved() {
    if (preview_ == nullptr || snapping_) {
        return;
    }
    docked_ = Near();
    if (docked_) {
        SnapPreview();
    }
}

// A docked preview is snapped first to follow; after a snap dx is 5 and dy 0, so it stays docked.
// An undocked preview docks if the move brought the windows near.
void WindowPair::OnMainWindowMoved() {
    if (preview_ == nullptr) {
        return;
    }
    if (docked_) {
        SnapPreview();
    }
    docked_ = Near();
    if (docked_) {
        SnapPreview();
    }
}

void WindowPair::OnMainWindowMinimised(bool minimised) {
    if (preview_ == nullptr) {
        return;
    }
    if (minimised) {
        if (preview_->isVisible()) {
            hiddenWithMain_ = true;
            preview_->hide();
        }
        return;
    }
    // Only a preview hidden by minimising is shown again; one the user hid stays hidden.
    if (!hiddenWithMain_) {
        return;
    }
    hiddenWithMain_ = false;
    // A window manager may have minimised it with its owner first; it comes back as it was.
    preview_->setWindowState(preview_->windowState() & ~Qt::WindowMinimized);
    preview_->show();
    if (docked_) {
        SnapPreview();
    }
}

}  // namespace app
