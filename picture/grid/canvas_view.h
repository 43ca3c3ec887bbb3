#pragma once

#include "picture/canvas.h"
#include "picture/grid/collage_layout.h"

namespace picture {

// The canvas's size as the preview window's form sets it up, before the first layout.
inline constexpr int kFormCanvasWidth = 216;
inline constexpr int kFormCanvasHeight = 200;

// The preview window and its canvas without a screen: the window is as large as the canvas and
// placed nowhere. Sizes are clamped to 0..kMaxExtent; the canvas's size can read 0 while its
// memory picture stays at least 1 x 1.
class CanvasView : public CollageView {
  public:
    explicit CanvasView(Canvas& canvas);

    // The whole canvas becomes white, and a memory failure of an earlier layout is forgotten.
    void Clear();
    int CanvasHeight() const { return canvasHeight_; }
    // False once a resize could not get its memory: the canvas kept its previous size.
    bool CanTakePicture() const { return !resizeFailed_; }

    void WriteWindowWidth(int width) override;
    int ReadWindowWidth() override;
    void WriteWindowHeight(int height) override;
    void WriteCanvasWidth(int width) override;
    int ReadCanvasWidth() override;
    void WriteCanvasHeight(int height) override;
    bool DrawImage(int id, int x, int y, int width, int height) override;

  protected:
    Canvas& canvas() { return canvas_; }

  private:
    void ResizeCanvas(int width, int height);

    Canvas& canvas_;
    int windowWidth_;
    int windowHeight_;
    int canvasWidth_;
    int canvasHeight_;
    bool resizeFailed_ = false;
};

}  // namespace picture
