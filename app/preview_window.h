#pragma once

// The preview window: frameless, owned by the main window, its canvas `画板1` covering it. It
// can be dragged by its picture and cannot be closed on its own.

#include <QWidget>

#include "picture/collage_layout.h"

namespace app {

class PreviewCanvas;
class WindowPair;

class PreviewWindow : public QWidget, public picture::CollageView {
    Q_OBJECT
  public:
    // Creates the window at its form's place and size; its created handler docks it.
    PreviewWindow(WindowPair& pair, QWidget* owner);

    PreviewCanvas& Canvas() const { return *canvas_; }

    // The layout's view of the window and its canvas.
    void WriteWindowWidth(int width) override;
    int ReadWindowWidth() override;
    void WriteWindowHeight(int height) override;
    void WriteCanvasWidth(int width) override;
    int ReadCanvasWidth() override;
    void WriteCanvasHeight(int height) override;
    bool DrawImage(int id, int x, int y, int width, int height) override;

  protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnPreviewCreated();
    void OnPreviewMoved();
    void OnCanvasLeftDown();
    bool OnPreviewCloseQuery();

    WindowPair& pair_;
    PreviewCanvas* canvas_;
};

}  // namespace app
