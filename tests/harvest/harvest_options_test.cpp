// Harvests with several jobs, further tries and an avatar store, against the sample forum with
// its delays and faults.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "harvest/harvest.h"
#include "harvest/harvest_worker.h"
#include "picture/image_registry.h"
#include "tests/harvest/forum_fixture.h"
#include "tools/sample-forum/sample_forum.h"

namespace harvest_test {
namespace {

using namespace std::chrono_literals;
using harvest::AvatarOutcome;
using harvest::HarvestOptions;
using harvest::MemberRecord;
using Clock = std::chrono::steady_clock;

// Gives the inputs, keeps the most requests it was told were open.
class QuietHost : public harvest::HarvestHost {
  public:
    QuietHost(std::string forum, std::string pages)
        : forum_(std::move(forum)), pages_(std::move(pages)) {}
    web::Text ReadForumName() override { return forum_; }
    web::Text ReadPageCountText() override { return pages_; }
    void ShowStatus(const web::Text&) override {}
    // Keeps a running maximum, so after the run mostOpen is the highest count the worker ever
    // reported, not the last one.
    void ShowRequestsOpen(int open) override { mostOpen = std::max(mostOpen, open); }
    void HarvestCompleted() override {}

    int mostOpen = 0;

  private:
    std::string forum_;
    std::string pages_;
};

// A completed run's records, its ids and the decoded pictures, which it hands back.
struct Harvested {
    std::vector<MemberRecord> members;
    web::TextList ids;
    std::vector<std::vector<std::uint8_t>> pixels;  // one per member, empty without a picture
    int hostMostOpen = 0;
    Clock::duration took{};
};

// Runs HarvestWorker to its end on the calling thread with a default stop token, so nothing can
// stop it. It also times the run. Each member's pixels are copied out of the picture registry
// before every id in registeredIds is unloaded, which keeps the registry from carrying images into
// the next run. A member the registry has no image for gets an empty pixel vector.
Harvested Harvest(sample_forum::SampleForum& forum, const std::string& pages,
                  const HarvestOptions& options) {
    QuietHost host("IE", pages);
    const auto start = Clock::now();
    harvest::HarvestResult result = harvest::HarvestWorker(host, forum.HostAndPort(), {}, options);
    Harvested harvested;
    harvested.took = Clock::now() - start;
    // Every run in this file is expected to finish; a run stopped early or failed would leave the
    // comparisons below meaningless.
    EXPECT_TRUE(result.completed);
    for (const MemberRecord& member : result.members) {
        const auto image = picture::FindImage(member.id);
        harvested.pixels.push_back(image ? image->rgb : std::vector<std::uint8_t>{});
    }
    for (int id : result.registeredIds) {
        picture::UnloadImage(id);
    }
    harvested.members = std::move(result.members);
    harvested.ids = std::move(result.avatarIdList);
    harvested.hostMostOpen = host.mostOpen;
    return harvested;
}

// Counts only members whose avatar reached the Drawn outcome; failed, missing and absent avatars
// all fall outside it.
int Drawn(const Harvested& harvested) {
    return int(
        std::count_if(harvested.members.begin(), harvested.members.end(),
                      [](const MemberRecord& m) { return m.outcome == AvatarOutcome::Drawn; }));
}

// Everything but the image ids, which the registry hands out afresh.
void ExpectSameMembers(const Harvested& a, const Harvested& b) {
    // The size checks are asserts because the loop indexes both results by the same i. An id is
    // compared only on whether it is "0", the no-picture mark, since real ids differ between runs.
    ASSERT_EQ(a.members.size(), b.members.size());
    ASSERT_EQ(a.ids.size(), b.ids.size());
    for (std::size_t i = 0; i < a.members.size(); ++i) {
        SCOPED_TRACE(a.members[i].name);
        EXPECT_EQ(a.members[i].name, b.members[i].name);
        EXPECT_EQ(a.members[i].avatarAddress, b.members[i].avatarAddress);
        EXPECT_EQ(a.members[i].outcome, b.members[i].outcome);
        EXPECT_EQ(a.members[i].httpStatus, b.members[i].httpStatus);
        EXPECT_EQ(a.members[i].bytes, b.members[i].bytes);
        EXPECT_EQ(a.ids[i] == "0", b.ids[i] == "0");
        EXPECT_EQ(a.pixels[i], b.pixels[i]);
    }
}

// A nonzero return from Start is taken as a started forum; the same forum is handed back.
sample_forum::SampleForum& StartedForum(sample_forum::SampleForum& forum) {
    EXPECT_NE(forum.Start(), 0);
    return forum;
}

// The single-job run is the reference: the forum must never see more than one request open at
// once. Runs with 3 and 8 jobs must then match it member for member, in the same order.
TEST(HarvestJobsTest, EveryJobCountGivesTheSameMembersInTheSameOrderWithAtMostThatManyOpen) {
    sample_forum::SampleForum forum({.membersPerForum = 100, .rtt = 5ms, .keepRequests = false});
    StartedForum(forum);

    // The forum's high-water mark is cleared before each run so that each maximum belongs to that
    // run alone.
    forum.ResetMostOpenRequests();
    const Harvested one = Harvest(forum, "5", {.jobs = 1});
    EXPECT_EQ(forum.CountOpenRequests().most, 1);
    ASSERT_EQ(one.members.size(), 100u);
    EXPECT_EQ(Drawn(one), 100);

    for (int jobs : {3, 8}) {
        SCOPED_TRACE(jobs);
        forum.ResetMostOpenRequests();
        const Harvested many = Harvest(forum, "5", {.jobs = jobs});
        ExpectSameMembers(one, many);
        const int most = forum.CountOpenRequests().most;
        EXPECT_LE(most, jobs);
        // The 5 ms round trip keeps requests open long enough that several jobs are in flight
        // together, so a maximum of 1 here would mean the jobs ran one after another.
        EXPECT_GE(most, 2);  // the jobs did overlap
        EXPECT_LE(many.hostMostOpen, jobs);
    }
}

// With unavailable = 2 the first two answers are 503. Two retries give three tries, so the third
// try succeeds for every request.
TEST(HarvestRetriesTest, AForumAnswering503TwiceGivesEveryAvatarOnTheThirdTry) {
    sample_forum::SampleForum forum({.membersPerForum = 4, .keepRequests = false});
    StartedForum(forum);
    // This fault is set before the run, so the ranking page itself meets it too.
    forum.SetFaults({.unavailable = 2});

    const Harvested patient = Harvest(forum, "1", {.jobs = 4, .retries = 2});
    ASSERT_EQ(patient.members.size(), 4u);
    EXPECT_EQ(Drawn(patient), 4);

    // One try fewer and the page itself is lost.
    forum.SetFaults({.unavailable = 2});
    // The fault is set afresh so this run meets the same two 503s. With one retry there are only
    // two tries, both refused, so the ranking page yields no members at all.
    EXPECT_TRUE(Harvest(forum, "1", {.jobs = 4, .retries = 1}).members.empty());
}

// This test makes three runs. The clean run is the reference. With cutAnswer = 3 and no retries,
// at least one avatar fails as ConnectionLost. With two retries the damaged run must match the
// clean one exactly.
TEST(HarvestRetriesTest, ConnectionsDroppedMidBodyLoseNoMemberATryCanSave) {
    sample_forum::SampleForum forum({.membersPerForum = 40, .keepRequests = false});
    StartedForum(forum);
    const Harvested whole = Harvest(forum, "2", {.jobs = 8});

    forum.SetFaults({.cutAnswer = 3});
    const Harvested hurt = Harvest(forum, "2", {.jobs = 8});
    EXPECT_LT(Drawn(hurt), 40);
    const auto lost = std::find_if(hurt.members.begin(), hurt.members.end(), [](auto& m) {
        return m.outcome == AvatarOutcome::DownloadFailed;
    });
    ASSERT_NE(lost, hurt.members.end());
    EXPECT_EQ(lost->failure, harvest::RequestFailure::ConnectionLost);

    forum.SetFaults({.cutAnswer = 3});
    const Harvested patient = Harvest(forum, "2", {.jobs = 8, .retries = 2});
    ExpectSameMembers(whole, patient);
}

// A stop while every job waits, on a back-off or on a server that never answers.
TEST(HarvestRetriesTest, AStopWhileTheJobsWaitEndsTheRunAtOnce) {
    // The tooMany faults carry a retryAfter of "30", which puts the jobs into a back-off far
    // longer than the 5 s the stop is allowed. The second forum's one-hour round trip means it
    // never answers during the test.
    sample_forum::SampleForum busy({.membersPerForum = 40});
    StartedForum(busy);
    busy.SetFaults({.tooMany = 5, .retryAfter = "30"});
    sample_forum::SampleForum hanging({.membersPerForum = 40, .rtt = 1h});
    StartedForum(hanging);

    for (sample_forum::SampleForum* forum : {&busy, &hanging}) {
        for (int jobs : {1, 8}) {
            SCOPED_TRACE(jobs);
            ::setenv("MOSARO_FORUM_HOST", forum->HostAndPort().c_str(), 1);
            QuietHost host("IE", "2");
            harvest::Harvest harvest(host);
            // This drains earlier requests from the log, so the polling loop below waits for this
            // run's own first request.
            forum->TakeRequests();
            harvest.Start({.jobs = jobs, .retries = 3});
            const auto deadline = Clock::now() + 10s;
            // Polling stops at the first request the forum logs, or after 10 s.
            while (forum->TakeRequests().empty() && Clock::now() < deadline) {
                std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(100ms);  // into the wait

            const auto start = Clock::now();
            harvest.Stop();
            EXPECT_LT(Clock::now() - start, 5s);
            EXPECT_FALSE(harvest.IsRunning());
            // A stopped run hands back no ids, even though the run had started.
            EXPECT_TRUE(harvest.AvatarIdList().empty());
        }
    }
}

// An avatar store in memory that counts what the run asked of it.
class MemoryStore : public harvest::AvatarStore {
  public:
    // Returns a copy of the entry, taken under the lock, so jobs can call it concurrently.
    std::optional<Entry> Find(std::string_view address) override {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(std::string(address));
        if (found == entries_.end())
            return std::nullopt;
        return found->second;
    }
    void Store(std::string_view address, const web::Bytes& bytes, std::string_view etag,
               std::string_view lastModified) override {
        std::lock_guard lock(mutex_);
        // A newly stored entry is always fresh. Its validators are kept so that a later stale
        // lookup can send them back.
        entries_[std::string(address)] = {bytes, std::string(etag), std::string(lastModified),
                                          true};
        ++stored;
    }
    // Through operator[], renewing an address with no entry creates a default one and marks it
    // fresh.
    void Renew(std::string_view address) override {
        std::lock_guard lock(mutex_);
        entries_[std::string(address)].fresh = true;
        ++renewed;
    }
    void Forget(std::string_view address) override {
        std::lock_guard lock(mutex_);
        entries_.erase(std::string(address));
    }
    // Age takes no lock. The test calls it only between runs, and Harvest returns only after its
    // run has finished.
    void Age() {
        for (auto& [address, entry] : entries_)
            entry.fresh = false;
    }
    // Replaces every entry's bytes but leaves its validators and freshness alone. A spoiled entry
    // can therefore still pass as fresh or still be confirmed by a 304.
    void Spoil(const web::Bytes& bytes) {
        for (auto& [address, entry] : entries_)
            entry.bytes = bytes;
    }

    int stored = 0;
    int renewed = 0;

  private:
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// TakeRequests drains the forum's log. Each call therefore counts only the avatar requests made
// since the previous take.
int AvatarRequests(sample_forum::SampleForum& forum) {
    int count = 0;
    for (const auto& request : forum.TakeRequests()) {
        count += request.target.starts_with("/avatar/") ? 1 : 0;
    }
    return count;
}

int FromCache(const Harvested& harvested) {
    return int(std::count_if(harvested.members.begin(), harvested.members.end(),
                             [](const MemberRecord& m) { return m.fromCache; }));
}

// The first run downloads and stores all 20 avatars. The second run finds them fresh, so it makes
// no avatar request and takes all 20 from the store.
TEST(HarvestStoreTest, FreshEntriesSaveTheRequestStaleOnesAreRevalidatedSpoiledOnesFetched) {
    sample_forum::SampleForum forum({.membersPerForum = 20});
    StartedForum(forum);
    MemoryStore store;
    const HarvestOptions options{.jobs = 4, .store = &store};

    const Harvested first = Harvest(forum, "1", options);
    EXPECT_EQ(AvatarRequests(forum), 20);
    EXPECT_EQ(store.stored, 20);
    EXPECT_EQ(FromCache(first), 0);

    const Harvested fresh = Harvest(forum, "1", options);
    EXPECT_EQ(AvatarRequests(forum), 0);
    EXPECT_EQ(FromCache(fresh), 20);
    ExpectSameMembers(first, fresh);

    // Stale: asked again with the validators, 304 renews the entry and its bytes are used.
    store.Age();
    const Harvested renewed = Harvest(forum, "1", options);
    int conditional = 0;
    // Counts requests that carry both validators. This drains the log, so the loops below start
    // from an empty log.
    for (const auto& request : forum.TakeRequests()) {
        conditional += request.headers.count("If-None-Match") == 1 &&
                       request.headers.count("If-Modified-Since") == 1;
    }
    EXPECT_EQ(conditional, 20);
    EXPECT_EQ(store.renewed, 20);
    EXPECT_EQ(FromCache(renewed), 20);
    // A 304 is still recorded as the member's status, even though the bytes drawn come from the
    // store.
    EXPECT_EQ(renewed.members[0].httpStatus, 304);
    EXPECT_EQ(Drawn(renewed), 20);

    // Kept bytes that are no picture, fresh or confirmed by a 304, are fetched anew and stored.
    for (bool fresh : {true, false}) {
        SCOPED_TRACE(fresh);
        store.Spoil({'n', 'o', 'p', 'e'});
        if (!fresh)
            store.Age();
        const int storedBefore = store.stored;
        const Harvested mended = Harvest(forum, "1", options);
        EXPECT_EQ(AvatarRequests(forum), fresh ? 20 : 40);
        EXPECT_EQ(FromCache(mended), 0);
        // Each of the 20 mended avatars is stored again, whatever path led to its download.
        EXPECT_EQ(store.stored - storedBefore, 20);
        ExpectSameMembers(first, mended);
    }
}

}  // namespace
}  // namespace harvest_test
