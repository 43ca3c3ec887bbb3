#pragma once

#include <QWidget>

namespace app {

// A group box: with look 2 a rounded translucent panel whose caption sits on its top edge in a
// pill; any other look is a plain outline with the caption set into it.
class SkinGroupBox : public QWidget {
    Q_OBJECT
  public:
    SkinGroupBox(QWidget* parent, int textStyle, int look);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString caption_;
    int textStyle_;
    int look_;
};

}  // namespace app
