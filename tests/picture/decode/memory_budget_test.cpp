#include "picture/decode/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace picture::decode {
namespace {

using namespace std::chrono_literals;

// What stands in the way decides: passing reservations are waited for, kept ones and the limit
// are not.
TEST(MemoryBudgetTest, ARequestNoEndOfPassingReservationsCouldMeetIsRefusedAtOnce) {
    struct Case {
        const char* what;
        std::uint64_t limit, kept, passing, request;
        bool granted;
    };
    const Case cases[] = {
        {"fits an empty budget", 100, 0, 0, 100, true},
        {"past the limit itself", 100, 0, 0, 101, false},
        {"fits beside what is kept and passing", 100, 40, 20, 40, true},
        {"kept pictures leave too little", 100, 70, 0, 31, false},
        {"kept pictures leave too little, passing ones too", 100, 70, 20, 31, false},
        {"near the largest number", UINT64_MAX, 10, 0, UINT64_MAX - 10, true},
        {"past the largest number with what is kept", UINT64_MAX, 10, 0, UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        MemoryBudget budget(c.limit);
        ASSERT_TRUE(budget.Reserve(c.kept)) << c.what;
        budget.Keep(c.kept);
        ASSERT_TRUE(budget.Reserve(c.passing)) << c.what;
        EXPECT_EQ(budget.Reserve(c.request), c.granted) << c.what;
        EXPECT_EQ(budget.InUse(), c.kept + c.passing + (c.granted ? c.request : 0)) << c.what;
    }
}

// Reserves `bytes` on a thread of its own; the future tells whether it was granted.
std::future<bool> ReserveElsewhere(MemoryBudget& budget, std::uint64_t bytes) {
    return std::async(std::launch::async, [&budget, bytes] { return budget.Reserve(bytes); });
}

TEST(MemoryBudgetTest, ARequestWaitsForPassingReservationsAndGetsWhatTheyGiveBack) {
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.Reserve(70));
    std::future<bool> waiting = ReserveElsewhere(budget, 60);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    budget.Release(20);  // still not enough room: it waits on
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    budget.Release(50);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(budget.InUse(), 60u);
    EXPECT_EQ(budget.TakePeak(), 70u);
}

TEST(MemoryBudgetTest, ARequestWaitingForAPassingReservationThatIsKeptIsRefused) {
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.Reserve(70));
    std::future<bool> waiting = ReserveElsewhere(budget, 60);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    budget.Keep(50);  // 50 kept for good, 20 passing: 60 can never fit beside them
    EXPECT_FALSE(waiting.get());
    budget.Release(20);
    budget.ReleaseKept(50);
    EXPECT_EQ(budget.InUse(), 0u);
}

TEST(MemoryBudgetTest, ARaisedLimitLetsAWaitingRequestIn) {
    MemoryBudget budget(100);
    ASSERT_TRUE(budget.Reserve(70));
    std::future<bool> waiting = ReserveElsewhere(budget, 60);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    budget.SetLimit(130);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(budget.InUse(), 130u);
}

// Many threads reserving and giving back at once never hold more than the limit together, and
// every request that fits an empty budget is granted in the end.
TEST(MemoryBudgetTest, ManyThreadsTogetherNeverPassTheLimit) {
    MemoryBudget budget(1000);
    std::atomic<std::uint64_t> held{0};
    std::atomic<std::uint64_t> most{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::uint64_t bytes = 100 + (t * 37 + i * 11) % 500;
                if (!budget.Reserve(bytes)) {
                    ++refused;
                    continue;
                }
                const std::uint64_t now = held += bytes;
                std::uint64_t seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::yield();
                held -= bytes;
                budget.Release(bytes);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_LE(most, 1000u);
    EXPECT_LE(budget.TakePeak(), 1000u);
    EXPECT_EQ(budget.InUse(), 0u);
}

}  // namespace
}  // namespace picture::decode
