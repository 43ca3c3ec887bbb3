/*
 * Adapts a Canvas to the CollageView interface. Window sizes are only stored, while writing a
 * canvas side resizes the canvas. A failed resize sets a flag that makes DrawImage refuse until
 * Clear.
 */
#include "picture/grid/canvas_view.h"

#include <algorithm>

namespace picture {
namespace {

int ClampExtent(int value) {
    return std::clamp(value, 0, kMaxExtent);
}

}  // namespace

CanvasView::CanvasView(Canvas& canvas)
    : canvas_(canvas),
      windowWidth_(canvas.Width()),
      windowHeight_(canvas.Height()),
      canvasWidth_(canvas.Width()),
      canvasHeight_(canvas.Height()) {}

void CanvasView::Clear() {
    canvas_.Clear();
    resizeFailed_ = false;
}

void CanvasView::WriteWindowWidth(int width) {
    windowWidth_ = ClampExtent(width);
}

int CanvasView::ReadWindowWidth() {
    return windowWidth_;
}

void CanvasView::WriteWindowHeight(int height) {
    windowHeight_ = ClampExtent(height);
}

void CanvasView::WriteCanvasWidth(int width) {
    // Sides are written one at a time; each resize keeps the other side's last successful value.
    ResizeCanvas(ClampExtent(width), canvasHeight_);
}

int CanvasView::ReadCanvasWidth() {
    return canvasWidth_;
}

void CanvasView::WriteCanvasHeight(int height) {
    ResizeCanvas(canvasWidth_, ClampExtent(height));
}

bool CanvasView::DrawImage(int id, int x, int y, int width, int height) {
    // After a failed resize the canvas has the wrong size, so drawing is refused and reported as
    // false.
    if (resizeFailed_) {
        return false;
    }
    canvas_.DrawImage(id, x, y, width, height);
    return true;
}

void CanvasView::ResizeCanvas(int width, int height) {
    if (!canvas_.Resize(width, height)) {
        resizeFailed_ = true;
        return;
    }
    // Sizes are updated only on success, so reads give the size the canvas really has.
    canvasWidth_ = width;
    canvasHeight_ = height;
}

}  // namespace picture
