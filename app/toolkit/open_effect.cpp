#include "app/toolkit/open_effect.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>

#include "app/toolkit/backdrop_layer.h"

namespace app {

namespace {

// How the window's content comes in: a shift, a scale about the centre, or an unfolding from
// the middle line, while it fades in over the window's bare backdrop.
struct Motion {
    QPointF shift;
    qreal scale = 1.0;
    bool unfold = false;
    QEasingCurve::Type easing = QEasingCurve::OutCubic;
};

bool MotionFor(int effect, Motion& motion) {
    switch (effect) {
        case 1:  // fade
            return true;
        case 2:  // grow from slightly smaller
            motion.scale = 0.9;
            return true;
        case 3:  // drop in from above
            motion.shift = {0, -28};
            return true;
        case 4:  // rise from below
            motion.shift = {0, 28};
            return true;
        case 5:  // slide in from the left
            motion.shift = {-36, 0};
            return true;
        case 6:  // slide in from the right
            motion.shift = {36, 0};
            return true;
        case 7:  // settle from slightly larger
            motion.scale = 1.12;
            return true;
        case 8:  // unfold from the middle line
            motion.unfold = true;
            return true;
        case 10:  // pop: grow past full size and settle back
            motion.scale = 0.8;
            motion.easing = QEasingCurve::OutBack;
            return true;
        default:
            return false;
    }
}

class OpenEffectLayer : public QWidget {
  public:
    OpenEffectLayer(QWidget* window, const Motion& motion)
        : QWidget(window), motion_(motion), window_(window) {
        setObjectName("mosaroOpenEffect");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setGeometry(window->rect());
        content_ = window->grab();
        if (auto* backdrop = window->findChild<QWidget*>("mosaroBackdrop")) {
            base_ = backdrop->grab();
        }
        raise();
        show();
        window->installEventFilter(this);

        animation_ = new QVariantAnimation(this);
        animation_->setStartValue(0.0);
        animation_->setEndValue(1.0);
        animation_->setDuration(OpenEffectMilliseconds);
        animation_->setEasingCurve(motion.easing);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            progress_ = value.toReal();
            update();
        });
        // However it stops, the layer goes and the window shows as it is.
        connect(animation_, &QAbstractAnimation::finished, this, &QObject::deleteLater);
        animation_->start();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ &&
            (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
            animation_->stop();
            hide();
            deleteLater();
        } else if (watched == window_ && event->type() == QEvent::Resize) {
            setGeometry(window_->rect());
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (base_.isNull()) {
            painter.fillRect(rect(), QColor(12, 58, 104));
        } else {
            painter.drawPixmap(0, 0, base_);
        }
        const qreal t = progress_;
        painter.setOpacity(std::clamp(t * 1.4, 0.0, 1.0));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPointF centre = QRectF(rect()).center();
        if (motion_.unfold) {
            const qreal half = height() / 2.0 * t;
            painter.setClipRect(QRectF(0, centre.y() - half, width(), 2 * half));
        }
        painter.translate(motion_.shift * (1 - t));
        const qreal scale = motion_.scale + (1 - motion_.scale) * t;
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.drawPixmap(0, 0, content_);
    }

  private:
    Motion motion_;
    QWidget* window_;
    QPixmap content_;
    QPixmap base_;
    QVariantAnimation* animation_ = nullptr;
    qreal progress_ = 0;
};

}  // namespace

void PlayOpenEffect(QWidget* window, int effect) {
    Motion motion;
    if (window == nullptr || !MotionFor(effect, motion)) {
        return;
    }
    // The effect snapshots the whole window: one larger than any screen opens plainly.
    if (!WithinPictureBound(window->size() * window->devicePixelRatioF())) {
        return;
    }
    StopOpenEffects(window);
    new OpenEffectLayer(window, motion);
}

void StopOpenEffects(QWidget* window) {
    for (auto* layer :
         window->findChildren<QWidget*>("mosaroOpenEffect", Qt::FindDirectChildrenOnly)) {
        delete layer;
    }
}

}  // namespace app
