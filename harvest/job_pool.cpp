/*
 * Shares the indices [0, count) among worker threads through one atomic counter, each worker
 * taking the next index as it finishes one; the jthreads join when the pool goes out of scope.
 */
#include "harvest/job_pool.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace harvest {

void RunJobs(std::int64_t count, int jobs, std::stop_token stop,
             const std::function<void(std::int64_t)>& task) {
    std::atomic<std::int64_t> next{0};
    const auto work = [&] {
        for (std::int64_t i = next++; i < count && !stop.stop_requested(); i = next++)
            task(i);
    };
    // With jobs 4 and count 2 this gives two threads; count 0 gives 0, so the caller runs work,
    // which takes no index.
    const std::int64_t threads = std::min<std::int64_t>(std::max(jobs, 1), count);
    if (threads <= 1) {
        work();
        return;
    }
    std::vector<std::jthread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (std::int64_t t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the jobs already started share out the rest
        }
    }
    if (pool.empty())
        work();
}  // the pool joins here

}  // namespace harvest
