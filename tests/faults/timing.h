#pragma once

// Measures how long a call takes and prints it beside the test's own output, so a run of the
// fault tests also gives the figures: "[   time   ] what: N ms".

#include <chrono>
#include <cstdio>
#include <string>

namespace faults {

using Clock = std::chrono::steady_clock;

inline void PrintTime(const std::string& what, Clock::duration elapsed) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::printf("[   time   ] %s: %lld ms\n", what.c_str(), static_cast<long long>(ms));
}

template <typename Call>
Clock::duration Timed(Call&& call) {
    const auto start = Clock::now();
    call();
    return Clock::now() - start;
}

}  // namespace faults
