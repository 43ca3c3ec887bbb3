/*
 * Moves a window with the mouse through a WindowDrag object made per drag, parented to the window
 * and filtering every event of the application. The first left-button motion records the cursor's
 * offset from the window's frame; later motions place the frame at the cursor minus that offset,
 * so a cursor 50,20 into the frame that moves to 600,310 puts the frame at 550,290. A release, or
 * a motion without the left button, ends the drag by deleting the object.
 */
#include "app/window_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <optional>

namespace app {

namespace {

class WindowDrag : public QObject {
  public:
    explicit WindowDrag(QWidget& window) : QObject(&window), window_(&window) {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (!(mouse->buttons() & Qt::LeftButton)) {
                    // deleteLater, not delete, since the object is still inside its own filter.
                    deleteLater();
                    break;
                }
                const QPoint at = mouse->globalPosition().toPoint();
                if (!grab_) {
                    // The cursor's offset within the window, from the first motion on.
                    grab_ = at - (window_ ? window_->frameGeometry().topLeft() : QPoint());
                } else if (window_) {
                    window_->move(at - *grab_);
                }
                // Consumed, so other widgets see no motion while the drag lasts.
                return true;
            }
            case QEvent::MouseButtonRelease:
                deleteLater();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    QPointer<QWidget> window_;
    std::optional<QPoint> grab_;
};

}  // namespace

void StartWindowDrag(QWidget& window) {
    new WindowDrag(window);
}

}  // namespace app
