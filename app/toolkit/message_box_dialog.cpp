#include "app/toolkit/message_box_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "app/toolkit/backdrop_layer.h"
#include "app/toolkit/caption_bar.h"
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
constexpr int ButtonsMask = 0x0F;  // the flags' low bits choose the buttons

// The icon from the skin; drawn here when the skin is not loaded.
QPixmap IconFor(int flags) {
    const bool question = (flags & MessageBox::Question) != 0;
    QPixmap skin(question ? ":/mosaro-skin/question.png" : ":/mosaro-skin/information.png");
    if (!skin.isNull()) {
        return skin.scaled(IconSize, IconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap drawn(IconSize, IconSize);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(question ? QColor(22, 140, 140) : QColor(28, 112, 200));
    painter.drawEllipse(drawn.rect().adjusted(1, 1, -1, -1));
    painter.setPen(Qt::white);
    QFont mark;
    mark.setPixelSize(22);
    mark.setBold(true);
    painter.setFont(mark);
    painter.drawText(drawn.rect(), Qt::AlignCenter, question ? "?" : "i");
    return drawn;
}

}  // namespace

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

    const bool withIcon = (flags & (MessageBox::Information | MessageBox::Question)) != 0;
    // Size the box to its text: as wide as a line needs, wrapping past a comfortable width.
    const QFontMetrics metrics(face);
    const int textWidth = std::clamp(metrics.horizontalAdvance(text) + 4, 120, 360);
    const QRect textBox =
        metrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text);
    const int textHeight = std::max(textBox.height(), IconSize);
    const int buttons = yesNo_ ? 2 : 1;
    const int contentWidth = (withIcon ? IconSize + Margin : 0) + textWidth;
    const int width =
        std::max(contentWidth, buttons * ButtonWidth + (buttons - 1) * ButtonGap) + 4 * Margin;
    const int panelTop = CaptionBar::Height + Margin / 2;
    const int height = panelTop + Margin + textHeight + Margin + ButtonHeight + 2 * Margin;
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
        icon->setGeometry(left, top + (textHeight - IconSize) / 2, IconSize, IconSize);
        left += IconSize + Margin;
    }
    auto* message = new MessageText(text, this);
    message->setObjectName("mosaroMessageText");
    message->setTextFormat(Qt::PlainText);  // may name a file or quote a page: never markup
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message->setGeometry(left, top, textWidth, textHeight);

    auto addButton = [&](const QString& caption, int answer, int index) {
        auto* button = new SkinButton(caption, this);
        const int row = buttons * ButtonWidth + (buttons - 1) * ButtonGap;
        button->setGeometry((width - row) / 2 + index * (ButtonWidth + ButtonGap),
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
    first->setDefault(true);
    first->setFocus();

    auto* caption = new CaptionBar(this, FrameOptions::CloseButton | FrameOptions::CaptionText,
                                   title, TextStyle::Top | TextStyle::Bold);
    caption->raise();

    // Over the owner's middle, or the screen's when there is no owner; always on a screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    QRect area = owner != nullptr ? owner->frameGeometry() : QRect();
    if (area.isEmpty() && screen != nullptr) {
        area = screen->availableGeometry();
    }
    QRect placed(QPoint(0, 0), size());
    placed.moveCenter(area.center());
    if (screen != nullptr) {
        const QRect bounds = screen->availableGeometry();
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
    if (!event->spontaneous()) {
        PlayOpenEffect(this, effect_);
    }
}

}  // namespace app
