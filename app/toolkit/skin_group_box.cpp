/*
 * Paints a custom group box. A caption rectangle is measured from the font and placed left,
 * centred or right by the text style, and the panel starts halfway down it. Look 2 draws a
 * translucent rounded panel with a gradient pill behind the caption; any other look draws an
 * outline clipped away where the caption sits. SetCaption, enable changes and font changes trigger
 * a repaint, and the caption is elided to fit.
 */
#include "app/toolkit/skin_group_box.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <algorithm>

#include "app/toolkit/ui_toolkit.h"

namespace app {

SkinGroupBox::SkinGroupBox(QWidget* parent, int textStyle, int look)
    : QWidget(parent), textStyle_(textStyle), look_(look) {}

void SkinGroupBox::SetCaption(const QString& caption) {
    if (caption != caption_) {
        caption_ = caption;
        update();
    }
}

void SkinGroupBox::changeEvent(QEvent* event) {
    // Both change the painting, disabled colours or metrics, so the box repaints.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void SkinGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const bool pill = look_ == 2;
    // An empty caption takes no height, so the panel starts at the top. The pill adds 6 pixels of
    // height and 24 of width around the text (8 otherwise), and the width stays 20 short of the
    // box.
    const int captionHeight = caption_.isEmpty() ? 0 : metrics.height() + (pill ? 6 : 0);
    const int captionWidth =
        std::min(width() - 20, metrics.horizontalAdvance(caption_) + (pill ? 24 : 8));
    // Defaults to 10 pixels from the left. Example: a box 200 wide with an 80-wide caption gives
    // 60 when centred and 110 when right-aligned.
    int captionLeft = 10;
    if (textStyle_ & TextStyle::Centred) {
        captionLeft = (width() - captionWidth) / 2;
    } else if (textStyle_ & TextStyle::Right) {
        captionLeft = width() - 10 - captionWidth;
    }
    const QRectF caption(captionLeft, 0, captionWidth, captionHeight);
    // Half-pixel insets keep the antialiased 1-pixel lines on pixel centres.
    const QRectF panel = QRectF(rect()).adjusted(0.5, captionHeight / 2 + 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();

    if (pill) {
        painter.setPen(QPen(QColor(255, 255, 255, enabled ? 215 : 150), 1));
        painter.setBrush(QColor(242, 250, 252, enabled ? 178 : 140));
        painter.drawRoundedRect(panel, 9, 9);
        // A faint inner line gives the glass an edge against the light backdrop.
        painter.setPen(QPen(QColor(20, 90, 115, 60), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(panel.adjusted(1, 1, -1, -1), 8, 8);
        if (captionHeight > 0) {
            QLinearGradient fill(caption.topLeft(), caption.bottomLeft());
            fill.setColorAt(0, enabled ? QColor(58, 190, 210) : QColor(190, 202, 206));
            fill.setColorAt(1, enabled ? QColor(17, 120, 145) : QColor(160, 172, 177));
            painter.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
            painter.setBrush(fill);
            painter.drawRoundedRect(caption.adjusted(0.5, 0.5, -0.5, -0.5), captionHeight / 2.0,
                                    captionHeight / 2.0);
            // Pill caption text stays white when disabled; only the pill fill and panel turn grey.
            painter.setPen(Qt::white);
        }
    } else {
        // The outline stops either side of the caption.
        painter.setClipRegion(QRegion(rect()) - QRegion(caption.toRect()));
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(panel, 4, 4);
        painter.setClipping(false);
        painter.setPen(enabled ? QColor(255, 255, 255) : QColor(200, 210, 214));
    }
    if (!caption_.isEmpty()) {
        const QString shown =
            metrics.elidedText(caption_, Qt::ElideRight, int(caption.width()) - (pill ? 12 : 4));
        painter.drawText(caption, Qt::AlignCenter, shown);
    }
}

}  // namespace app
