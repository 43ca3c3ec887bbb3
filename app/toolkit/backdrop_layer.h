#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace app {

// Whether a window of `devicePixels` is small enough for the toolkit to make pictures of it (its
// scaled backdrop, the opening effect's snapshots). A window's size may follow outside input;
// pictures that large would cost gigabytes, so such a window goes without them.
bool WithinPictureBound(QSize devicePixels);

// The bottom child of a toolkit window: paints the backdrop picture, scaled to cover the window
// and anchored at its top where the water drops are, and a thin border around the window. It
// follows the window's size. Without a picture, or for a window past WithinPictureBound, it
// paints the same colours as a gradient.
class BackdropLayer : public QWidget {
    Q_OBJECT
  public:
    BackdropLayer(QWidget* window, std::shared_ptr<const QImage> picture);
    void ReleasePicture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::shared_ptr<const QImage> picture_;
    QPixmap scaled_;  // the picture at the present size, made on the first paint after a resize
};

}  // namespace app
