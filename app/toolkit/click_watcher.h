#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

namespace app {

// Turns a left-button press and release on the same enabled widget into one click, for the
// controls that have no click of their own (group boxes, edit boxes, labels).
class ClickWatcher : public QObject {
    Q_OBJECT
  public:
    ClickWatcher(QWidget* widget, std::function<void(QPoint)> onClick);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(QPoint)> onClick_;
    bool pressed_ = false;
};

}  // namespace app
