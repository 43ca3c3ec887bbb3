// Start and stop the harvest at random points of the page loop and the avatar phase, many times
// over. After every cycle the avatar id list is the last completed run's, its images are there,
// and the images of stopped runs are gone again.
//   MOSARO_STOP_CYCLES (default 30) sets the count, MOSARO_STOP_SEED replays a sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "harvest/harvest.h"
#include "picture/image_registry.h"
#include "tests/faults/counting_host.h"
#include "tests/faults/heap_in_use.h"
#include "tests/support/test_forum.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

// The sample forum's generated forum: two ranking pages of 20 members each.
constexpr int kPages = 2;
constexpr int kMembers = 40;
constexpr int kStatusesPerRun = kPages + kMembers;
// Images a stopped run may leave behind, as heap: far below one leaked avatar per cycle.
constexpr std::size_t kHeapSlack = 4u << 20;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

bool AllImagesThere(const web::TextList& ids) {
    for (const web::Text& id : ids) {
        if (!picture::FindImage(std::stoi(id)))
            return false;
    }
    return true;
}

TEST(StopCycleTest, RandomStopsKeepTheListAndReleaseStoppedRunsImages) {
    ::setenv("MOSARO_FORUM_HOST", mosaro_test::Forum().HostAndPort().c_str(), 1);
    mosaro_test::Forum().ClearCanned();
    const unsigned long cycles = EnvNumber("MOSARO_STOP_CYCLES", 30);
    const unsigned long seed = EnvNumber("MOSARO_STOP_SEED", std::random_device{}());
    std::printf("[   seed   ] MOSARO_STOP_SEED=%lu MOSARO_STOP_CYCLES=%lu\n", seed, cycles);
    std::mt19937 random(seed);

    CountingHost host("cycles", std::to_string(kPages));
    harvest::Harvest harvest(host);
    // One whole run first, so that the heap already holds a list's worth of images and the
    // connection caches; the figure taken after it is what every later state is compared with.
    harvest.Start();
    ASSERT_TRUE(host.WaitForCompletions(1));
    harvest.Stop();
    ASSERT_EQ(harvest.AvatarIdList().size(), std::size_t(kMembers));
    mosaro_test::Forum().TakeRequests();  // the forum's request log is not ours to count
    const std::size_t baseline = HeapInUse();

    int completedRuns = 0;
    for (unsigned long cycle = 0; cycle < cycles; ++cycle) {
        const web::TextList before = harvest.AvatarIdList();
        const int completions = host.Completions();
        // 0: stop at once; kStatusesPerRun + 1: let the run complete.
        const int stopAfter = std::uniform_int_distribution(0, kStatusesPerRun + 1)(random);
        const auto extra =
            std::chrono::microseconds(std::uniform_int_distribution(0, 3000)(random));

        harvest.Start();
        if (stopAfter > 0)
            host.WaitForStatusesOrCompletion(host.Statuses() + stopAfter, completions);
        std::this_thread::sleep_for(extra);
        const auto stopAt = std::chrono::steady_clock::now();
        harvest.Stop();
        ASSERT_LT(std::chrono::steady_clock::now() - stopAt, 1s) << "cycle " << cycle;
        ASSERT_FALSE(harvest.IsRunning()) << "cycle " << cycle;

        mosaro_test::Forum().TakeRequests();
        const web::TextList after = harvest.AvatarIdList();
        if (host.Completions() > completions) {
            ++completedRuns;
            ASSERT_EQ(after.size(), std::size_t(kMembers)) << "cycle " << cycle;
            ASSERT_TRUE(AllImagesThere(after)) << "cycle " << cycle;
        } else {
            ASSERT_EQ(after, before) << "cycle " << cycle << ", stopped after " << stopAfter;
            ASSERT_TRUE(AllImagesThere(after)) << "cycle " << cycle;
        }
    }
    const std::size_t heap = HeapInUse();
    std::printf("[  cycles  ] %lu cycles, %d completed; heap %+lld bytes against the first run\n",
                cycles, completedRuns,
                static_cast<long long>(heap) - static_cast<long long>(baseline));
    EXPECT_LT(heap, baseline + kHeapSlack);
    harvest.ReleaseAvatars();
}

}  // namespace
}  // namespace faults
