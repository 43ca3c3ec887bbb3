#pragma once

#include <QDialog>
#include <QLabel>
#include <QString>
#include <memory>

class QImage;

namespace app {

// The text of a message box; the skin's stylesheet names it. Drawn as the box measured it.
class MessageText : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// What a message box is made of; the toolkit fills it from its own state.
struct MessageBoxLook {
    QString face;
    QString styleSheet;
    std::shared_ptr<const QImage> backdrop;
    int effect = 0;
};

// A skinned, frameless modal message box with the toolkit's caption bar. exec() gives the
// answer as MessageBox defines it. Its text is cut to what a box may show (FitMessage), and the
// box never grows past the screen's available area.
class MessageBoxDialog : public QDialog {
    Q_OBJECT
  public:
    MessageBoxDialog(QWidget* owner, const QString& text, int flags, const QString& title,
                     const MessageBoxLook& look);
    void reject() override;
    bool YesNo() const { return yesNo_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    int effect_;
    bool yesNo_;
};

}  // namespace app
