#pragma once

#include <stop_token>
#include <vector>

#include "harvest/avatar_store.h"
#include "harvest/harvest_host.h"
#include "harvest/member_record.h"
#include "web/text.h"

namespace harvest {

// What one run of the worker leaves behind.
struct HarvestResult {
    bool completed = false;             // false: the run was stopped part-way
    web::TextList avatarIdList;         // one decimal id per member, "0" for none; when completed
    std::vector<int> registeredIds;     // every image the run registered, stopped or not
    std::vector<MemberRecord> members;  // one per member, in member order; when completed
    std::vector<PageFailure> pageFailures;  // ranking pages that could not be read
};

inline constexpr int kMaxJobs = 16;

// How a run goes about its requests. The defaults: one request at a time, no second try, no
// store.
struct HarvestOptions {
    int jobs = 1;     // requests open at once, 1 to kMaxJobs; each job keeps its own connections
    int retries = 0;  // further tries of a request that got no usable answer
    AvatarStore* store = nullptr;  // avatars kept from earlier runs; null: none
    // The side each avatar is drawn at, when known before the run: each is kept at that size.
    // 0: chosen later, so each is kept resizable (its bytes, or a copy no larger than the
    // largest face this screen shows).
    int faceSize = 0;
};

// The page loop and the avatar phase against `forumHost` (host or host:port): the ranking pages
// `jobs` at a time, then the members' panels and avatars `jobs` members at a time. Members and
// ids keep ranking order whatever the number of jobs. Returns, not completed, as soon as `stop`
// is requested; the host is not called after that.
HarvestResult HarvestWorker(HarvestHost& host, const web::Text& forumHost, std::stop_token stop,
                            const HarvestOptions& options = {});

}  // namespace harvest
