#pragma once

#include <QPoint>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace app {

// A button of the caption bar; the skin draws it by its `glyph` property.
class CaptionButton : public QPushButton {
    Q_OBJECT
  public:
    CaptionButton(QWidget* parent, const char* glyph, const char* objectName);
};

// The toolkit's caption bar, laid over the top of a frameless window: the caption text and the
// buttons the FrameWindow options ask for. Dragging it moves the window. Its close button asks
// the window to close in the ordinary way, so the window's own close handling decides.
class CaptionBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int Height = 24;

    CaptionBar(QWidget* window, int options, const QString& caption, int captionStyle);
    void SetCaption(const QString& caption);
    QString Caption() const { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PlaceButtons();
    void ToggleMaximised();

    QWidget* window_;
    int options_;
    QString caption_;
    int captionStyle_;
    std::optional<QPoint> dragOffset_;  // press place relative to the window, in a manual move
};

}  // namespace app
