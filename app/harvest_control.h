#pragma once

// Starting and stopping a harvest from the main window: the controls' running and idle states,
// and the main window's side of the worker (its inputs, its progress texts, its completion).

#include <QObject>
#include <atomic>

#include "harvest/harvest.h"
#include "harvest/harvest_host.h"

namespace app {

struct ControlHandles;
class FeedbackLabel;
class UiToolkit;

inline const char* const kIdleCaption = "合个影吧";
inline const char* const kRunningCaption = "我要停止";
inline const char* const kIdleStatus = "by:Velkin";

class HarvestControl : public QObject, public harvest::HarvestHost {
    Q_OBJECT
  public:
    // `feedback` is `标签1`, whose feedback event tells the UI thread that a run completed.
    HarvestControl(UiToolkit& toolkit, const ControlHandles& handles, FeedbackLabel& feedback);
    ~HarvestControl() override;

    void StartHarvest();
    void StopHarvest();
    // The feedback handler of `标签1`.
    void OnHarvestDone();
    // After a completion: says what the run could not fetch for lack of an answer, if anything.
    void ReportFailures();

    harvest::Harvest& Run() { return harvest_; }

    // Called on the worker thread; none of them waits for the UI thread.
    web::Text ReadForumName() override;
    web::Text ReadPageCountText() override;
    void ShowStatus(const web::Text& status) override;
    void HarvestCompleted() override;

  private:
    UiToolkit& toolkit_;
    const ControlHandles& handles_;
    FeedbackLabel& feedback_;
    // Counts stops. A progress text or a completion posted by a run that has since been stopped
    // is dropped, so that it cannot overwrite the idle state or end a later run.
    std::atomic<int> stops_{0};
    std::atomic<int> completedBefore_{-1};  // stops_ when the last run completed
    std::atomic<int> pagesAsked_{0};        // the page count the running worker read
    harvest::Harvest harvest_;              // last: its worker is joined before the rest goes
};

}  // namespace app
