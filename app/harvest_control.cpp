#include "app/harvest_control.h"

#include "app/control_handles.h"
#include "app/feedback_label.h"
#include "app/gbk_text.h"
#include "app/harvest_failures.h"
#include "app/toolkit/ui_toolkit.h"

namespace app {

namespace {

// A caption or text together with the enabled state.
ControlState State(const QString& text, bool enabled) {
    ControlState state;
    state.disabled = !enabled;
    state.text = text;
    return state;
}

ControlState Text(const QString& text) {
    ControlState state;
    state.text = text;
    return state;
}

// Further tries of a page or avatar that got no usable answer (no connection, a broken or
// stalled answer, 5xx or 429), as many as the terminal tool makes by default.
constexpr int kRetries = 2;

}  // namespace

HarvestControl::HarvestControl(UiToolkit& toolkit, const ControlHandles& handles,
                               FeedbackLabel& feedback)
    : toolkit_(toolkit), handles_(handles), feedback_(feedback), harvest_(*this) {
    connect(&feedback_, &FeedbackLabel::Feedback, this, [this] {
        if (completedBefore_.load() == stops_.load()) {
            OnHarvestDone();
            // Queued: the box waits in a loop of its own, which must not run inside the
            // feedback event.
            QMetaObject::invokeMethod(this, &HarvestControl::ReportFailures, Qt::QueuedConnection);
        }
    });
}

HarvestControl::~HarvestControl() {
    harvest_.Stop();
}

void HarvestControl::StartHarvest() {
    harvest_.Start({.retries = kRetries});
    toolkit_.SetButtonState(handles_.StartButton(),
                            State(QString::fromUtf8(kRunningCaption), true));
    toolkit_.SetButtonState(handles_.PreviewButton(), State(QStringLiteral("预览"), false));
    toolkit_.SetEditState(handles_.PerRowEdit(), State(QStringLiteral("10"), false));
    toolkit_.SetEditState(handles_.AvatarSizeEdit(), State(QStringLiteral("100"), false));
    toolkit_.SetButtonState(handles_.SaveButton(), State(QStringLiteral("保存"), false));
}

void HarvestControl::StopHarvest() {
    harvest_.Stop();  // the worker is gone when this returns
    ++stops_;
    toolkit_.SetButtonState(handles_.StartButton(), State(QString::fromUtf8(kIdleCaption), true));
    toolkit_.SetLabelState(handles_.StatusLabel(), Text(QString::fromUtf8(kIdleStatus)));
}

void HarvestControl::OnHarvestDone() {
    toolkit_.SetButtonState(handles_.PreviewButton(), State(QStringLiteral("预览"), true));
    toolkit_.SetEditState(handles_.PerRowEdit(), State(QStringLiteral("10"), true));
    toolkit_.SetEditState(handles_.AvatarSizeEdit(), State(QStringLiteral("100"), true));
    StopHarvest();
}

void HarvestControl::ReportFailures() {
    if (harvest_.IsRunning()) {
        return;  // a new run began meanwhile; the old one's news is stale
    }
    const std::optional<FailureNotice> notice =
        DescribeFailures(harvest_.Members(), harvest_.PageFailures(), pagesAsked_.load());
    if (notice) {
        toolkit_.ShowMessageBox(notice->text, MessageBox::Warning, notice->title, 2);
    }
}

web::Text HarvestControl::ReadForumName() {
    return ToGbk(toolkit_.GetControlText(handles_.ForumEdit()));
}

web::Text HarvestControl::ReadPageCountText() {
    web::Text text = ToGbk(toolkit_.GetControlText(handles_.PagesEdit()));
    pagesAsked_.store(web::TextToInt(text));  // read as the worker reads it
    return text;
}

void HarvestControl::ShowStatus(const web::Text& status) {
    const QString text = FromGbk(status);
    const int stops = stops_.load();
    QMetaObject::invokeMethod(
        this,
        [this, text, stops] {
            if (stops == stops_.load()) {
                toolkit_.SetLabelState(handles_.StatusLabel(), Text(text));
            }
        },
        Qt::QueuedConnection);
}

void HarvestControl::HarvestCompleted() {
    completedBefore_.store(stops_.load());
    FireFeedback(feedback_, 0, 0);
}

}  // namespace app
