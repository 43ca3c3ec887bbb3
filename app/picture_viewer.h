#pragma once

// The whole picture on screen: an ordinary, resizable window that shows the preview's canvas
// fitted to the window, zooms with the wheel around the pointer, pans with a drag, and has keys
// for 1:1 (1) and fit (0 or F). It paints straight from the canvas's memory picture, never a
// copy, and follows each new preview. Hovering a face names its member, as the preview does.

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <optional>

namespace app {

class PreviewCanvas;
class PreviewWindow;

class PictureViewer : public QWidget {
    Q_OBJECT
  public:
    PictureViewer(PreviewWindow& preview, QWidget* owner);

    // Sizes the window to show the whole picture within the screen, fitted, and shows it.
    void ShowFitted();
    // The same, opened in the roomiest part of the screen left of, right of, above or below
    // `keepClear` (the windows it is not to cover); where none has room for the window, as
    // ShowFitted. An open window keeps its place.
    void ShowFittedBeside(const QRect& keepClear);

    void FitToWindow();
    void ShowActualSize();  // 1:1, about the middle of the window
    // Zooms by `factor` keeping the picture's point under `windowPoint` where it is.
    void ZoomAt(QPointF windowPoint, double factor);

    double Scale() const { return scale_; }
    // Where the picture's top-left corner lies in the window.
    QPointF Offset() const { return offset_; }
    bool Fitting() const { return fitting_; }
    // The canvas's memory picture as painted: shares the canvas's pixels.
    QImage Picture() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The window's size for the whole picture fitted within `room`.
    QSize FittedWindowSize(QSizeF room) const;
    void ShowAndFit();
    void OnNewPicture();
    QSizeF PictureSize() const;
    double FitScale() const;
    void SetView(double scale, QPointF offset);
    void UpdateTitle();

    const PreviewWindow& preview_;
    const PreviewCanvas& canvas_;
    double scale_ = 1.0;
    QPointF offset_;
    bool fitting_ = true;
    std::optional<QPointF> dragFrom_;
};

}  // namespace app
