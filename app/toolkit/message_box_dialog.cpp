/*
 * Builds a skinned message box. The constructor reads buttons and icon from the flags' bit fields,
 * sizes the dialog from the fitted text and the screen, and places backdrop, panel, icon, text,
 * buttons and caption bar by hand. It then centres the box over its owner. MessageText repaints
 * the text with the same WrapMessage breaking the constructor measured with, so the lines drawn
 * match the height reserved. Each button ends the dialog with its answer, reject() maps Esc and
 * close to an answer, and showEvent plays the opening effect.
 */
#include "app/toolkit/message_box_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "app/toolkit/backdrop_layer.h"
#include "app/toolkit/caption_bar.h"
#include "app/toolkit/message_fit.h"
#include "app/toolkit/open_effect.h"
#include "app/toolkit/skin_controls.h"
#include "app/toolkit/skin_group_box.h"
#include "app/toolkit/ui_toolkit.h"

namespace app {

namespace {

constexpr int Margin = 12;
constexpr int IconSize = 32;
constexpr int ButtonWidth = 78;
constexpr int ButtonHeight = 28;
constexpr int ButtonGap = 12;
constexpr int TextSize = 14;
constexpr int MinTextWidth = 120;
constexpr int MaxTextWidth = 360;
constexpr int ButtonsMask = 0x0F;  // the flags' low bits choose the buttons
constexpr int IconMask = 0xF0;     // ... the next ones the icon

// The icon the flags ask for, as Windows reads them: a stop sign (16) is shown as a warning.
struct IconKind {
    const char* skinImage;
    QColor disc;
    const char* mark;
    const char* name;  // for screen readers
};

// Question and Information have their own icons; every other icon value in the mask, the stop sign
// included, falls to the warning.
IconKind IconKindFor(int flags) {
    switch (flags & IconMask) {
        case MessageBox::Question:
            return {":/mosaro-skin/question.png", QColor(22, 140, 140), "?", "问题"};
        case MessageBox::Information:
            return {":/mosaro-skin/information.png", QColor(28, 112, 200), "i", "信息"};
        default:
            return {":/mosaro-skin/warning.png", QColor(214, 132, 20), "!", "警告"};
    }
}

QString IconName(int flags) {
    return QString::fromUtf8(IconKindFor(flags).name);
}

// The icon from the skin; drawn here when the skin is not loaded.
QPixmap IconFor(int flags) {
    const IconKind kind = IconKindFor(flags);
    QPixmap skin(kind.skinImage);
    if (!skin.isNull()) {
        return skin.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Without the skin image, a coloured disc with the kind's mark in white is painted into a
    // transparent 32-pixel square.
    QPixmap drawn(IconSize, IconSize);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kind.disc);
    painter.drawEllipse(drawn.rect().adjusted(1, 1, -1, -1));
    painter.setPen(Qt::white);
    QFont mark;
    mark.setPixelSize(22);
    mark.setBold(true);
    painter.setFont(mark);
    painter.drawText(drawn.rect(), Qt::AlignCenter, kind.mark);
    return drawn;
}

}  // namespace

void MessageText::paintEvent(QPaintEvent*) {
    // Broken as the box was sized: between words, or inside one too long for a line (a label
    // would let such a word run past the box).
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    painter.setClipRect(area);
    const QFontMetrics metrics(font());
    QStringList lines = WrapMessage(text(), font(), area.width());
    // room counts the whole lines that fit, at least one. When the wrapped text needs more, the
    // last kept line gains an ellipsis and is elided to the width.
    const int room = std::max<qsizetype>(area.height() / metrics.lineSpacing(), 1);
    if (lines.size() > room) {
        lines = lines.mid(0, room);
        lines.back() =
            metrics.elidedText(lines.back() + QChar(0x2026), Qt::ElideRight, area.width());
    }
    // The block is centred vertically; when it is taller than the area it starts at the top and
    // the clip cuts it off.
    int y =
        area.top() +
        std::max(0, (area.height() - static_cast<int>(lines.size()) * metrics.lineSpacing()) / 2);
    for (const QString& line : lines) {
        painter.drawText(area.left(), y + metrics.ascent(), line);
        y += metrics.lineSpacing();
    }
}

MessageBoxDialog::MessageBoxDialog(QWidget* owner, const QString& text, int flags,
                                   const QString& title, const MessageBoxLook& look)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      effect_(look.effect),
      yesNo_((flags & ButtonsMask) == MessageBox::YesNo) {
    setWindowTitle(title);
    setModal(true);
    setStyleSheet(look.styleSheet);
    QFont face = font();
    if (!look.face.isEmpty()) {
        face.setFamily(look.face);
    }
    face.setPixelSize(TextSize);
    setFont(face);

    const bool withIcon = (flags & IconMask) != 0;
    // Over the owner's middle, or the screen's when there is no owner; always on a screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, bounds stays empty and the sizing and placement below skip their
    // screen limits.
    const QRect bounds = screen != nullptr ? screen->availableGeometry() : QRect();

    // Size the box to its text: as wide as a line needs, wrapping past a comfortable width, and
    // never past the screen, whatever the text quotes.
    const QString shown = FitMessage(text);
    const QFontMetrics metrics(face);
    const int buttons = yesNo_ ? 2 : 1;
    const int buttonRow = buttons * ButtonWidth + (buttons - 1) * ButtonGap;
    const int besideText = (withIcon ? IconSize + Margin : 0) + 4 * Margin;
    // widest leaves room for the icon and margins beside the text, capped at MaxTextWidth and kept
    // at least 1. Example: with an icon, besideText = 44 + 48 = 92, so on a 1920-wide screen
    // widest is 360 and a 500-pixel line is clamped to 360.
    const int widest =
        bounds.isEmpty() ? MaxTextWidth : std::clamp(bounds.width() - besideText, 1, MaxTextWidth);
    const int textWidth =
        std::clamp(metrics.horizontalAdvance(shown) + 4, std::min(MinTextWidth, widest), widest);
    const int panelTop = CaptionBar::Height + Margin / 2;
    // The height that is not text: caption bar and panel top, a margin above the text, one between
    // text and buttons, the button row and two margins below.
    const int aroundText = panelTop + Margin + Margin + ButtonHeight + 2 * Margin;
    const int lines = static_cast<int>(WrapMessage(shown, face, textWidth).size());
    // The text area is at least as tall as the icon, and on a known screen it is cut to what
    // aroundText leaves; MessageText then elides the lines that no longer fit.
    int textHeight = std::max(lines * metrics.lineSpacing(), IconSize);
    if (!bounds.isEmpty()) {
        textHeight = std::min(textHeight, std::max(bounds.height() - aroundText, IconSize));
    }
    // Wide enough for both the text column and the centred button row with its margins.
    const int width = std::max(besideText + textWidth, buttonRow + 4 * Margin);
    const int height = aroundText + textHeight;
    setFixedSize(width, height);

    new BackdropLayer(this, look.backdrop);
    auto* panel = new SkinGroupBox(this, 0, 2);
    panel->setGeometry(Margin / 2, panelTop, width - Margin, height - panelTop - Margin / 2);

    int left = 2 * Margin;
    const int top = panelTop + Margin;
    if (withIcon) {
        auto* icon = new QLabel(this);
        icon->setObjectName("mosaroMessageIcon");
        icon->setPixmap(IconFor(flags));
        icon->setAccessibleName(IconName(flags));
        // The icon is centred vertically on the text area.
        icon->setGeometry(left, top + (textHeight - IconSize) / 2, IconSize, IconSize);
        left += IconSize + Margin;
    }
    auto* message = new MessageText(shown, this);
    message->setObjectName("mosaroMessageText");
    message->setTextFormat(Qt::PlainText);  // may name a file or quote a page: never markup
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message->setGeometry(left, top, textWidth, textHeight);

    auto addButton = [&](const QString& caption, int answer, int index) {
        auto* button = new SkinButton(caption, this);
        // The row is centred, and each index steps one button width plus a gap to the right.
        button->setGeometry((width - buttonRow) / 2 + index * (ButtonWidth + ButtonGap),
                            height - 2 * Margin - ButtonHeight + Margin / 2, ButtonWidth,
                            ButtonHeight);
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        return button;
    };
    SkinButton* first = nullptr;
    if (yesNo_) {
        first = addButton(QStringLiteral("是"), MessageBox::AnswerYes, 0);
        addButton(QStringLiteral("否"), MessageBox::AnswerNo, 1);
    } else {
        first = addButton(QStringLiteral("确定"), MessageBox::AnswerOk, 0);
    }
    // The first button, Yes or OK, is the default, so Enter gives its answer.
    first->setDefault(true);
    first->setFocus();

    auto* caption = new CaptionBar(this, FrameOptions::CloseButton | FrameOptions::CaptionText,
                                   title, TextStyle::Top | TextStyle::Bold);
    // Lifted above the backdrop and panel created before it.
    caption->raise();

    // The box centres on the owner's frame, or on the screen's available area. It is then clamped
    // so its top-left stays within bounds, pinned to the left or top edge when it is larger than
    // the screen.
    QRect area = owner != nullptr ? owner->frameGeometry() : QRect();
    if (area.isEmpty()) {
        area = bounds;
    }
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(area.center());
    if (!bounds.isEmpty()) {
        placed.moveLeft(std::clamp(placed.left(), bounds.left(),
                                   std::max(bounds.left(), bounds.right() - placed.width())));
        placed.moveTop(std::clamp(placed.top(), bounds.top(),
                                  std::max(bounds.top(), bounds.bottom() - placed.height())));
    }
    move(placed.topLeft());
}

void MessageBoxDialog::reject() {
    // Esc or the caption bar's close button: a one-button box still answers with its button.
    done(yesNo_ ? MessageBox::AnswerDismissed : MessageBox::AnswerOk);
}

void MessageBoxDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, so the effect plays only when the
    // program itself shows the box.
    if (!event->spontaneous()) {
        PlayOpenEffect(this, effect_);
    }
}

}  // namespace app
