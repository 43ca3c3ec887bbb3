/*
 * Shows the preview's whole picture in a window of its own, which the user zooms with the wheel or
 * keys and pans by dragging. The view is scale_ and offset_, the picture's top-left corner in
 * window pixels. Every change goes through SetView, which clamps the offset, updates the title and
 * repaints. fitting_ records whether the view follows the window's size: resizes and each
 * NewPicture from the preview refit it, while zooming or dragging ends it. Tooltips map the
 * pointer back to a picture pixel and ask the preview who sits there.
 */
#include "app/picture_viewer.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/member_tooltip.h"
#include "app/preview_canvas.h"
#include "app/preview_window.h"
#include "app/program_icon.h"

namespace app {

namespace {

constexpr double kWheelStep = 1.25;  // per notch of the wheel
constexpr double kMaxScale = 32.0;
const QSize kSmallestWindow(320, 240);
constexpr double kScreenShare = 0.9;  // of the room it is given, leaving some for its frame
constexpr int kGap = 5;               // from the windows it opens beside
const QColor kSurround(0x2e, 0x33, 0x36);

}  // namespace

PictureViewer::PictureViewer(PreviewWindow& preview, QWidget* owner)
    : QWidget(owner, Qt::Window), preview_(preview), canvas_(preview.Canvas()) {
    setObjectName(QStringLiteral("PictureViewer"));
    setWindowIcon(ProgramIcon());
    // paintEvent fills every part it is asked to paint, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    connect(&preview, &PreviewWindow::NewPicture, this, &PictureViewer::OnNewPicture);
    UpdateTitle();
}

QImage PictureViewer::Picture() const {
    // The QImage borrows the canvas's BGR rows and stride instead of copying them, so it is good
    // only while the canvas is unchanged. paintEvent draws with it at once.
    const picture::Canvas& picture = canvas_.Picture();
    return QImage(picture.Row(0), picture.Width(), picture.Height(), picture.Stride(),
                  QImage::Format_BGR888);
}

QSizeF PictureViewer::PictureSize() const {
    return {double(canvas_.Picture().Width()), double(canvas_.Picture().Height())};
}

double PictureViewer::FitScale() const {
    const QSizeF picture = PictureSize();
    // For example, a 1600 x 900 picture in an 800 x 600 window fits at min(0.5, 0.667) = 0.5.
    return std::min(width() / picture.width(), height() / picture.height());
}

QSize PictureViewer::FittedWindowSize(QSizeF room) const {
    const QSizeF picture = PictureSize();
    // Capping the scale at 1.0 means the picture is never enlarged. In 1000 x 800 of room, a 3000
    // x 1000 picture scales by 1/3 to 1000 x 333. A 100 x 50 picture stays 1:1, and the window
    // grows to the 320 x 240 minimum, but never beyond the room.
    const double scale =
        std::min({1.0, room.width() / picture.width(), room.height() / picture.height()});
    return QSize(int(picture.width() * scale), int(picture.height() * scale))
        .expandedTo(kSmallestWindow)
        .boundedTo(room.toSize());
}

void PictureViewer::ShowFitted() {
    // The window is sized against the screen of the window that owns it, when there is one.
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    const QSize size = FittedWindowSize(QSizeF(available.size()) * kScreenShare);
    resize(size);
    // Only a hidden window is centred; one that is already open keeps its place and just takes the
    // new size.
    if (!isVisible()) {
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    ShowAndFit();
}

void PictureViewer::ShowFittedBeside(const QRect& keepClear) {
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : this->screen();
    const QRect available = screen->availableGeometry();
    // A window that is already open stays where it is.
    if (isVisible()) {
        ShowFitted();
        return;
    }
    // The free parts of the screen on each side, and where the window sits in each: against
    // the side it shares with `keepClear`, level with its top or left where there is room.
    struct Side {
        QRect free;
        bool across;  // left or right of it
    };
    const Side sides[] = {
        {QRect(available.topLeft(), QPoint(keepClear.left() - 1 - kGap, available.bottom())), true},
        {QRect(QPoint(keepClear.right() + 1 + kGap, available.top()), available.bottomRight()),
         true},
        {QRect(available.topLeft(), QPoint(available.right(), keepClear.top() - 1 - kGap)), false},
        {QRect(QPoint(available.left(), keepClear.bottom() + 1 + kGap), available.bottomRight()),
         false},
    };
    const Side* best = nullptr;
    QSize bestSize;
    // Sides too small for the smallest window are skipped. Of the rest, the one with the largest
    // fitted area wins; on a tie, the earlier one in the order left, right, above, below wins.
    // When no side qualifies, the window is centred instead.
    for (const Side& side : sides) {
        if (side.free.width() < kSmallestWindow.width() ||
            side.free.height() < kSmallestWindow.height()) {
            continue;
        }
        const QSize size = FittedWindowSize(QSizeF(side.free.size()) * kScreenShare);
        if (best == nullptr ||
            qint64(size.width()) * size.height() > qint64(bestSize.width()) * bestSize.height()) {
            best = &side;
            bestSize = size;
        }
    }
    if (best == nullptr) {
        ShowFitted();
        return;
    }
    const QRect& free = best->free;
    const bool leftOrAbove = best == &sides[0] || best == &sides[2];
    QPoint at;
    if (best->across) {
        // QRect's right() is one pixel short of left plus width, hence the +1. On the left side,
        // the window's right edge meets the free area's right edge, next to the rectangle kept
        // clear; on the right side, the window starts at the free area's left edge.
        at.setX(leftOrAbove ? free.right() + 1 - bestSize.width() : free.left());
        // The window is placed level with the kept-clear top where that fits. std::max keeps the
        // upper bound at free.top() when the window is taller than the side, so clamp's bounds
        // stay in order.
        at.setY(std::clamp(keepClear.top(), free.top(),
                           std::max(free.top(), free.bottom() + 1 - bestSize.height())));
    } else {
        at.setY(leftOrAbove ? free.bottom() + 1 - bestSize.height() : free.top());
        at.setX(std::clamp(keepClear.left(), free.left(),
                           std::max(free.left(), free.right() + 1 - bestSize.width())));
    }
    resize(bestSize);
    move(at);
    ShowAndFit();
}

void PictureViewer::ShowAndFit() {
    FitToWindow();
    // A minimized window is restored before it is shown, raised and given focus.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void PictureViewer::FitToWindow() {
    fitting_ = true;
    SetView(FitScale(), {});
}

void PictureViewer::ShowActualSize() {
    const QPointF middle(width() / 2.0, height() / 2.0);
    // The factor brings the scale to 1, which lies within ZoomAt's bounds because its lowest scale
    // is at most a quarter.
    ZoomAt(middle, 1.0 / scale_);
}

void PictureViewer::ZoomAt(QPointF windowPoint, double factor) {
    // The lowest scale is a quarter of the fit scale or of 1:1, whichever is smaller; the highest
    // is 32.
    const double lowest = std::min(FitScale(), 1.0) / 4;
    const double scale = std::clamp(scale_ * factor, lowest, kMaxScale);
    // The picture point under windowPoint is found at the old scale and put back under it at the
    // new scale. For example, at scale 1 and offset (0, 0), doubling at (100, 100) gives offset
    // (-100, -100), and 100·2 − 100 = 100. SetView may still shift the result to close gaps at the
    // edges.
    const QPointF onPicture = (windowPoint - offset_) / scale_;
    fitting_ = false;
    SetView(scale, windowPoint - onPicture * scale);
}

// Keeps the picture on screen: centred along a side where it is smaller than the window, and
// with no gap at the edges along a side where it is larger.
void PictureViewer::SetView(double scale, QPointF offset) {
    scale_ = scale;
    const QSizeF shown = PictureSize() * scale;
    const auto place = [](double at, double picture, double window) {
        // For example, a picture shown 400 wide in a 600-wide window sits at 100. Shown 1000 wide,
        // its offset stays between -400 and 0, so no gap opens at either edge.
        if (picture <= window) {
            return (window - picture) / 2;
        }
        return std::clamp(at, window - picture, 0.0);
    };
    offset_ = {place(offset.x(), shown.width(), width()),
               place(offset.y(), shown.height(), height())};
    UpdateTitle();
    update();
}

void PictureViewer::UpdateTitle() {
    const picture::Canvas& picture = canvas_.Picture();
    setWindowTitle(QStringLiteral("整幅图片 %1 × %2（%3%）")
                       .arg(picture.Width())
                       .arg(picture.Height())
                       .arg(std::lround(scale_ * 100)));
}

void PictureViewer::OnNewPicture() {
    FitToWindow();
}

bool PictureViewer::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    // The picture's pixel under the pointer; the preview names whoever sits there.
    const QPointF onPicture = (QPointF(help->pos()) - offset_) / scale_;
    // floor, rather than truncation, turns a point half a pixel left of the picture into column
    // -1, which counts as outside instead of as column 0.
    const QPoint pixel(int(std::floor(onPicture.x())), int(std::floor(onPicture.y())));
    const bool inside = QRect(QPoint(0, 0), PictureSize().toSize()).contains(pixel);
    ShowMemberToolTip(*this, *help, inside ? preview_.ToolTipAt(pixel) : QString());
    return true;
}

void PictureViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), kSurround);
    const QImage picture = Picture();
    const QRectF shown(offset_, PictureSize() * scale_);
    // Only the part of the picture inside the area being repainted is drawn. `source` maps that
    // part back through the offset and scale to picture pixels.
    const QRectF target = shown & QRectF(event->rect());
    if (target.isEmpty()) {
        return;
    }
    // Smooth when shrinking; when enlarging, each pixel stays a sharp square.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale_ < 1.0);
    const QRectF source((target.topLeft() - offset_) / scale_, target.size() / scale_);
    painter.drawImage(target, picture, source);
}

void PictureViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While fitting, the picture follows the window's new size; otherwise the same scale and
    // offset are clamped again to that size.
    if (fitting_) {
        SetView(FitScale(), {});
    } else {
        SetView(scale_, offset_);
    }
}

void PictureViewer::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 per wheel notch. Finer wheels give fractions, which pow turns into partial
    // steps, and a purely horizontal scroll changes nothing.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0) {
        ZoomAt(event->position(), std::pow(kWheelStep, notches));
    }
    event->accept();
}

void PictureViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only a left press starts a drag; dragFrom_ stays empty otherwise, so mouse moves do
        // nothing.
        dragFrom_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void PictureViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        return;
    }
    // Each move pans by the distance since the previous one and ends fitting, so a later resize
    // keeps the dragged view.
    const QPointF moved = event->position() - *dragFrom_;
    dragFrom_ = event->position();
    fitting_ = false;
    SetView(scale_, offset_ + moved);
}

void PictureViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragFrom_.reset();
        setCursor(Qt::OpenHandCursor);
    }
}

void PictureViewer::keyPressEvent(QKeyEvent* event) {
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
        case Qt::Key_1:
            ShowActualSize();
            break;
        case Qt::Key_0:
        case Qt::Key_F:
            FitToWindow();
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomAt(middle, kWheelStep);
            break;
        case Qt::Key_Minus:
            ZoomAt(middle, 1 / kWheelStep);
            break;
        case Qt::Key_Escape:
            close();
            break;
        default:
            // Keys not handled here go to QWidget's handler and return before the accept below.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace app
