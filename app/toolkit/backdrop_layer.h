#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>

namespace app {

// The bottom child of a toolkit window: paints the backdrop picture, scaled to cover the window
// and anchored at its top where the water drops are, and a thin border around the window. It
// follows the window's size. Without a picture it paints the same colours as a gradient.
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
