/*
 * Answers the harvest with the two texts given at construction and counts each status shown and
 * each completed run under one mutex. Every count change wakes all waiters on one condition
 * variable, so a test thread can block until the worker thread has reported enough.
 */
#pragma once

// A harvest host for the fault tests: fixed inputs, and waits on the statuses and completions
// the worker reports.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "harvest/harvest_host.h"

namespace faults {

class CountingHost : public harvest::HarvestHost {
  public:
    CountingHost(web::Text forumName, web::Text pageCountText)
        : forumName_(std::move(forumName)), pageCountText_(std::move(pageCountText)) {}

    web::Text ReadForumName() override { return forumName_; }
    web::Text ReadPageCountText() override { return pageCountText_; }
    void ShowStatus(const web::Text&) override { Bump(statuses_); }
    void HarvestCompleted() override { Bump(completions_); }

    // Waits until `count` statuses have been shown or a run has completed since `completions`.
    void WaitForStatusesOrCompletion(int count, int completions,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the lock before sleeping, so a report made before the
        // wait is not missed; a timeout returns silently, leaving the caller to check the counts.
        changed_.wait_for(lock, timeout,
                          [&] { return statuses_ >= count || completions_ > completions; });
    }
    bool WaitForCompletions(int count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        // Gives false if the timeout passes first; the count covers every run since construction,
        // so a second run waits for 2.
        return changed_.wait_for(lock, timeout, [&] { return completions_ >= count; });
    }
    int Statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    int Completions() const {
        std::lock_guard lock(mutex_);
        return completions_;
    }

  private:
    void Bump(int& counter) {
        {
            std::lock_guard lock(mutex_);
            ++counter;
        }
        // Notifying after the lock is released spares a woken waiter from blocking on it again.
        changed_.notify_all();
    }

    const web::Text forumName_;
    const web::Text pageCountText_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int statuses_ = 0;
    int completions_ = 0;
};

}  // namespace faults
