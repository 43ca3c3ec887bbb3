#pragma once

// The widget classes behind the toolkit's controls. They exist so that the skin's stylesheet can
// name them; the toolkit sets their fonts, colours and alignment.

#include <QLabel>
#include <QLineEdit>
#include <QPoint>
#include <QPushButton>
#include <optional>

namespace app {

class SkinButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;
    // Where the click being delivered happened, within the button: the mouse's place, or the
    // centre for a click from the keyboard.
    QPoint ClickPosition() const;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::optional<QPoint> releasedAt_;
};

class SkinEdit : public QLineEdit {
    Q_OBJECT
  public:
    using QLineEdit::QLineEdit;
};

class SkinLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
};

}  // namespace app
