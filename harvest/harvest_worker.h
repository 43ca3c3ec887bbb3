#pragma once

#include <stop_token>
#include <vector>

#include "harvest/harvest_host.h"
#include "web/text.h"

namespace harvest {

// What one run of the worker leaves behind.
struct HarvestResult {
    bool completed = false;          // false: the run was stopped part-way
    web::TextList avatarIdList;      // one decimal id per member, "0" for none; when completed
    std::vector<int> registeredIds;  // every image the run registered, stopped or not
};

// The page loop and the avatar phase against `forumHost` (host or host:port). Returns, not
// completed, as soon as `stop` is requested; the host is not called after that.
HarvestResult HarvestWorker(HarvestHost& host, const web::Text& forumHost, std::stop_token stop);

}  // namespace harvest
