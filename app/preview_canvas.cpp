/*
 * Wraps a picture::Canvas in a widget. ClearCanvas and DrawImage change the memory picture first,
 * then schedule a repaint of only what changed. paintEvent shows the canvas's rows in place rather
 * than copying them. Tooltip texts come from a source function set from outside, and left presses
 * and menu requests leave as signals.
 */
#include "app/preview_canvas.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "app/member_tooltip.h"

namespace app {

PreviewCanvas::PreviewCanvas(QWidget* parent, int width, int height)
    : QWidget(parent), canvas_(width, height) {
    setObjectName(QStringLiteral("画板1"));
    // paintEvent covers every exposed pixel, with the picture or with white, so Qt need not clear
    // the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(width, height);
}

void PreviewCanvas::SetCanvasSize(int width, int height) {
    resize(width, height);
    // The widget takes the new size even when the memory picture cannot; memoryOk_ then turns
    // false.
    memoryOk_ = canvas_.Resize(width, height);
    update();
}

void PreviewCanvas::ClearCanvas() {
    canvas_.Clear();
    update();
}

void PreviewCanvas::DrawImage(int id, int x, int y, int width, int height) {
    canvas_.DrawImage(id, x, y, width, height);
    // Only the drawn cell's rectangle is repainted.
    update(x, y, width, height);
}

bool PreviewCanvas::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) {
        return QWidget::event(event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    // With no source set, an empty text is passed; the event counts as handled either way.
    ShowMemberToolTip(*this, *help, toolTips_ ? toolTips_(help->pos()) : QString());
    return true;
}

void PreviewCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The memory picture's rows are BMP rows (BGR, padded to four bytes): shown as they are.
    const QImage picture(canvas_.Row(0), canvas_.Width(), canvas_.Height(), canvas_.Stride(),
                         QImage::Format_BGR888);
    const QRect exposed = event->rect();
    // Draws only the exposed rectangle, taken from the same place in the picture.
    painter.drawImage(exposed.topLeft(), picture, exposed);
    // A part of the control the memory picture could not cover stays white.
    const QRegion uncovered = QRegion(exposed) - QRegion(picture.rect());
    for (const QRect& r : uncovered) {
        painter.fillRect(r, Qt::white);
    }
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit LeftDown();
    }
    QWidget::mousePressEvent(event);
}

void PreviewCanvas::contextMenuEvent(QContextMenuEvent* event) {
    emit MenuRequested(event->globalPos());
    event->accept();
}

}  // namespace app
