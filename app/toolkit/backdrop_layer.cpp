/*
 * Paints a window's backdrop as its lowest child. It draws the shared picture scaled to cover the
 * window and cropped to the top centre, cached as a pixmap until a resize or ReleasePicture. A
 * filter on the window keeps the layer's geometry matched and drops the cache. Without a picture,
 * or past the size bound, it paints a gradient.
 */
#include "app/toolkit/backdrop_layer.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

namespace app {

namespace {

// An 8K screen's worth, with room to spare.
constexpr qint64 MaxPictureSide = 16384;
// The sides and the area are checked in 64-bit, so width times height cannot overflow. For
// example, 16384 by 16384 passes the side check but, at about 268 million pixels, fails the area
// bound.
constexpr qint64 MaxPicturePixels = qint64{40} * 1000 * 1000;

}  // namespace

bool WithinPictureBound(QSize devicePixels) {
    const qint64 width = devicePixels.width();
    const qint64 height = devicePixels.height();
    return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

BackdropLayer::BackdropLayer(QWidget* window, std::shared_ptr<const QImage> picture)
    : QWidget(window), picture_(std::move(picture)) {
    setObjectName("mosaroBackdrop");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(window->rect());
    lower();
    window->installEventFilter(this);
}

void BackdropLayer::ReleasePicture() {
    picture_.reset();
    scaled_ = QPixmap();
    update();
}

bool BackdropLayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        scaled_ = QPixmap();
    }
    return QWidget::eventFilter(watched, event);
}

void BackdropLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The target is in device pixels, so a 400 by 300 window at ratio 2 scales the picture to 800
    // by 600.
    const QSize target = size() * devicePixelRatioF();
    if (picture_ && !picture_->isNull() && WithinPictureBound(target)) {
        if (scaled_.size() != target) {
            const QImage cover =
                picture_->scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // Centred across, kept at the top so that the drops stay in view.
            scaled_ = QPixmap::fromImage(cover.copy((cover.width() - target.width()) / 2, 0,
                                                    target.width(), target.height()));
            scaled_.setDevicePixelRatio(devicePixelRatioF());
        }
        painter.drawPixmap(0, 0, scaled_);
    } else {
        scaled_ = QPixmap();
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(12, 58, 104));
        fill.setColorAt(0.55, QColor(16, 118, 140));
        fill.setColorAt(1, QColor(44, 160, 128));
        painter.fillRect(rect(), fill);
    }
    painter.setPen(QColor(8, 48, 72));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace app
