#include "app/feedback_label.h"

namespace app {

FeedbackLabel::FeedbackLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("标签1"));
    setGeometry(144, 208, 48, 24);
    // Hidden, so that it never takes a click meant for the edit box it overlaps.
    hide();
}

void FireFeedback(FeedbackLabel& label, int first, int second) {
    QMetaObject::invokeMethod(
        &label, [label = &label, first, second] { emit label->Feedback(first, second); },
        Qt::QueuedConnection);
}

}  // namespace app
