#include "picture/decode/memory_budget.h"

#include <algorithm>

namespace picture::decode {

MemoryBudget::MemoryBudget(std::uint64_t limit) : limit_(limit) {}

void MemoryBudget::SetLimit(std::uint64_t limit) {
    {
        std::lock_guard lock(mutex_);
        limit_ = limit;
    }
    freed_.notify_all();
}

std::uint64_t MemoryBudget::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

bool MemoryBudget::Reserve(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Written so that no sum can wrap: passing_ + kept_ never passes what was reserved.
        if (bytes > limit_ || kept_ > limit_ - bytes) {
            return false;  // not even the end of every passing reservation would make room
        }
        if (passing_ <= limit_ - bytes - kept_) {
            passing_ += bytes;
            peak_ = std::max(peak_, passing_ + kept_);
            return true;
        }
        freed_.wait(lock);
    }
}

void MemoryBudget::Release(std::uint64_t bytes) {
    if (bytes == 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        passing_ -= std::min(bytes, passing_);
    }
    freed_.notify_all();
}

void MemoryBudget::Keep(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    bytes = std::min(bytes, passing_);
    passing_ -= bytes;
    kept_ += bytes;
    // Waiting reservations that kept bytes now shut out are refused when next woken; none
    // waits on a passing reservation that has become kept.
    freed_.notify_all();
}

void MemoryBudget::ReleaseKept(std::uint64_t bytes) {
    if (bytes == 0) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        kept_ -= std::min(bytes, kept_);
    }
    freed_.notify_all();
}

std::uint64_t MemoryBudget::InUse() const {
    std::lock_guard lock(mutex_);
    return passing_ + kept_;
}

std::uint64_t MemoryBudget::TakePeak() {
    std::lock_guard lock(mutex_);
    const std::uint64_t peak = peak_;
    peak_ = passing_ + kept_;
    return peak;
}

}  // namespace picture::decode
