#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace picture::decode {

// The bytes decoded pictures may take together, shared by every thread. A decoding reserves
// what it and its library will allocate before allocating it, and gives it back when done.
// Reservations come in two kinds:
//  - passing: a decoding under way, or a picture its thread draws and releases at once; its
//    own thread gives it back soon, without waiting on anything meanwhile;
//  - kept: a picture registered for later, given back only when it is released.
// A reservation that would fit once the passing ones are gone waits for them; one that would
// not fit even then (past the limit, or the kept pictures leave too little) is refused at once.
// No thread that holds a passing reservation may wait for another, or two could wait forever.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t limit);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // A new limit; waiting reservations are looked at again.
    void SetLimit(std::uint64_t limit);
    std::uint64_t Limit() const;

    // Reserves `bytes` as passing, waiting while passing reservations of other threads stand
    // in the way; false, with nothing reserved, when they are not what stands in the way.
    bool Reserve(std::uint64_t bytes);
    // Gives back `bytes` reserved as passing.
    void Release(std::uint64_t bytes);
    // Turns `bytes` of a passing reservation into kept ones.
    void Keep(std::uint64_t bytes);
    // Gives back `bytes` kept.
    void ReleaseKept(std::uint64_t bytes);

    // What is reserved now, both kinds together.
    std::uint64_t InUse() const;
    // The most ever reserved at once since the last call (which starts it over from now).
    std::uint64_t TakePeak();

  private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t limit_;
    std::uint64_t passing_ = 0;
    std::uint64_t kept_ = 0;
    std::uint64_t peak_ = 0;
};

}  // namespace picture::decode
