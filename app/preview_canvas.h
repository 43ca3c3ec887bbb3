#pragma once

// `画板1`: the drawing canvas of the preview window. It keeps what is drawn on it in a memory
// picture of its own size and paints itself from there, so the picture also holds what lies
// off the screen.

#include <QWidget>
#include <functional>

#include "picture/canvas.h"

namespace app {

class PreviewCanvas : public QWidget {
    Q_OBJECT
  public:
    PreviewCanvas(QWidget* parent, int width, int height);

    const picture::Canvas& Picture() const { return canvas_; }
    // False once the memory picture could not follow a resize; it keeps its previous size.
    bool HasPictureMemory() const { return memoryOk_; }

    // Resizes the control and makes its memory picture anew at that size (at least 1 x 1; the
    // old content stays at the top-left, new area is white).
    void SetCanvasSize(int width, int height);
    // ClearCanvas: all white.
    void ClearCanvas();
    // DrawImage in mode 1: the image scaled to width x height at (x, y).
    void DrawImage(int id, int x, int y, int width, int height);

    // The tooltip text for a place on the canvas; empty: none.
    void SetToolTipSource(std::function<QString(QPoint)> source) { toolTips_ = std::move(source); }

  signals:
    // A left-button press on the canvas; position and key state are not used.
    void LeftDown();
    // A right-button press (or the menu key) asks for the menu at `globalPos`.
    void MenuRequested(QPoint globalPos);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    picture::Canvas canvas_;
    bool memoryOk_ = true;
    std::function<QString(QPoint)> toolTips_;
};

}  // namespace app
