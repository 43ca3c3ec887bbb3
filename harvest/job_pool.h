#pragma once

// Work shared out over a number of jobs. Internal to harvest/.

#include <cstdint>
#include <functional>
#include <stop_token>

namespace harvest {

// Runs task(i) for every i in [0, count), in increasing order of start, on `jobs` threads at
// once; with one job on the calling thread itself, so its requests go out over that thread's
// connections. Every job takes the next index when it is done with one; none is taken after a
// stop. Returns when every started task has returned.
void RunJobs(std::int64_t count, int jobs, std::stop_token stop,
             const std::function<void(std::int64_t)>& task);

}  // namespace harvest
