#pragma once

// `标签1`: a hidden label of the main window that carries no text and exists for its feedback
// event, which another thread raises with FireFeedback.

#include <QLabel>

namespace app {

class FeedbackLabel : public QLabel {
    Q_OBJECT
  public:
    explicit FeedbackLabel(QWidget* parent);

  signals:
    void Feedback(int first, int second);
};

// Posts the label's feedback event and returns at once; the event's handlers run later on the
// UI thread with the two integers. Safe from any thread; dropped if the label is gone by then.
void FireFeedback(FeedbackLabel& label, int first, int second);

}  // namespace app
