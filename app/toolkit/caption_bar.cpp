/*
 * Builds a frameless window's caption bar and keeps it across the top of the window's width.
 * Buttons are made only for the options set, and each is wired straight to the window or to the
 * maximise toggle. The bar filters the window's resize events to refit its width, re-place the
 * buttons and raise itself. Dragging prefers the platform's system move and falls back to tracking
 * the press offset, which a left release clears.
 */
#include "app/toolkit/caption_bar.h"

#include <QEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/toolkit/ui_toolkit.h"

namespace app {

namespace {
constexpr int ButtonWidth = 30;
constexpr int ButtonHeight = 20;
constexpr int CaptionTextSize = 14;
}  // namespace

CaptionButton::CaptionButton(QWidget* parent, const char* glyph, const char* objectName)
    : QPushButton(parent) {
    setProperty("glyph", glyph);
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    // PlaceButtons and the caption's reserved width both rely on this fixed width.
    setFixedSize(ButtonWidth, ButtonHeight);
}

CaptionBar::CaptionBar(QWidget* window, int options, const QString& caption, int captionStyle)
    : QWidget(window),
      window_(window),
      options_(options),
      caption_(caption),
      captionStyle_(captionStyle) {
    setObjectName("mosaroCaptionBar");
    QFont captionFont = window->font();
    captionFont.setPixelSize(CaptionTextSize);
    // Only the bold bit of the caption style affects the font; the alignment bits are read when
    // painting.
    captionFont.setBold((captionStyle & TextStyle::Bold) != 0);
    setFont(captionFont);

    if (options & FrameOptions::CloseButton) {
        auto* close = new CaptionButton(this, "close", "mosaroCaptionClose");
        close->setToolTip(QStringLiteral("关闭"));
        connect(close, &QPushButton::clicked, window, &QWidget::close);
    }
    if (options & FrameOptions::MaximiseButton) {
        auto* maximise = new CaptionButton(this, "maximise", "mosaroCaptionMaximise");
        maximise->setToolTip(QStringLiteral("最大化"));
        connect(maximise, &QPushButton::clicked, this, &CaptionBar::ToggleMaximised);
    }
    if (options & FrameOptions::MinimiseButton) {
        auto* minimise = new CaptionButton(this, "minimise", "mosaroCaptionMinimise");
        minimise->setToolTip(QStringLiteral("最小化"));
        connect(minimise, &QPushButton::clicked, window, &QWidget::showMinimized);
    }
    setGeometry(0, 0, window->width(), Height);
    PlaceButtons();
    window->installEventFilter(this);
}

void CaptionBar::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void CaptionBar::PlaceButtons() {
    // Right to left in the order the buttons were made: close, maximise, minimise.
    int right = width() - 3;
    for (auto* button : findChildren<CaptionButton*>(Qt::FindDirectChildrenOnly)) {
        right -= ButtonWidth;
        // This centres each button vertically: (24 - 20) / 2 puts each one 2 pixels down.
        button->move(right, (Height - ButtonHeight) / 2);
        right -= 2;
    }
}

void CaptionBar::ToggleMaximised() {
    if (window_->isMaximized()) {
        window_->showNormal();
    } else {
        window_->showMaximized();
    }
}

bool CaptionBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Resize) {
        setGeometry(0, 0, window_->width(), Height);
        PlaceButtons();
        // Raised after each resize so that sibling widgets made after it do not cover it.
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void CaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient band(0, 0, 0, height());
    band.setColorAt(0, QColor(4, 30, 56, 215));
    band.setColorAt(1, QColor(6, 46, 74, 165));
    painter.fillRect(rect(), band);
    painter.setPen(QColor(255, 255, 255, 60));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    if (!(options_ & FrameOptions::CaptionText) || caption_.isEmpty()) {
        return;
    }
    int buttons = int(findChildren<CaptionButton*>(Qt::FindDirectChildrenOnly).size());
    // The text keeps 8 pixels from the left and, on the right, 8 plus 32 per button; with three
    // buttons that is 104.
    QRect area = rect().adjusted(8, 0, -(8 + buttons * (ButtonWidth + 2)), 0);
    int flags = Qt::AlignLeft;
    // Centred wins over Right when both bits are set, just as Top wins over Bottom below.
    if (captionStyle_ & TextStyle::Centred) {
        flags = Qt::AlignHCenter;
    } else if (captionStyle_ & TextStyle::Right) {
        flags = Qt::AlignRight;
    }
    if (captionStyle_ & TextStyle::Top) {
        flags |= Qt::AlignTop;
        // Top alignment also starts the text 3 pixels below the bar's edge.
        area.setTop(3);
    } else if (captionStyle_ & TextStyle::Bottom) {
        flags |= Qt::AlignBottom;
    } else {
        flags |= Qt::AlignVCenter;
    }
    // The caption is elided to the width the buttons leave, so a long caption ends in an ellipsis
    // instead of running under them.
    const QString shown = fontMetrics().elidedText(caption_, Qt::ElideRight, area.width());
    painter.setPen(QColor(0, 0, 0, 90));  // a soft shadow keeps the text clear over the drops
    painter.drawText(area.translated(1, 1), flags, shown);
    painter.setPen(Qt::white);
    painter.drawText(area, flags, shown);
}

void CaptionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return QWidget::mousePressEvent(event);
    }
    QWindow* handle = window_->windowHandle();
    // A maximised window is not moved. When the system move starts, no offset is kept, so the
    // later move events do nothing.
    if (handle != nullptr && !window_->isMaximized() && handle->startSystemMove()) {
        return;
    }
    // The platform cannot move the window for us: follow the mouse ourselves.
    dragOffset_ = event->globalPosition().toPoint() - window_->pos();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves only while the left button is held and a manual drag has begun, keeping the press
    // point under the cursor.
    if (dragOffset_ && (event->buttons() & Qt::LeftButton) && !window_->isMaximized()) {
        window_->move(event->globalPosition().toPoint() - *dragOffset_);
    }
}

void CaptionBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragOffset_.reset();
    }
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click toggles maximise only when the maximise button was asked for.
    if (event->button() == Qt::LeftButton && (options_ & FrameOptions::MaximiseButton)) {
        ToggleMaximised();
    }
}

}  // namespace app
