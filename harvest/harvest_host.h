#pragma once

#include <cstddef>
#include <cstdint>

#include "web/text.h"

namespace harvest {

// What a harvest needs of its front end. The methods are called one at a time, on the worker
// thread or, in a run with several jobs, on a job's thread; the front end marshals to its own
// thread where it must.
class HarvestHost {
  public:
    virtual ~HarvestHost() = default;

    // The forum name and the page-count text, read once when the worker starts.
    virtual web::Text ReadForumName() = 0;
    virtual web::Text ReadPageCountText() = 0;
    // A progress text, in the order the worker produces them.
    virtual void ShowStatus(const web::Text& status) = 0;
    // Where the run stands, for a front end that draws a bar: `done` ranking pages of `total`
    // read, then `done` members of `total` finished. Given with 0 as each step begins and after
    // each page or member; `done` never goes back within a step.
    enum class Step { Pages, Avatars };
    virtual void ShowProgress(Step /*step*/, std::int64_t /*done*/, std::int64_t /*total*/) {}
    // The number of requests open at this moment, whenever it changes.
    virtual void ShowRequestsOpen(int /*open*/) {}
    // The ranking pages are read and `count` members found, before any panel is asked for. A
    // front end that cannot use that many ends the run here by giving false: the run then ends
    // as if stopped.
    virtual bool MembersFound(std::size_t /*count*/) { return true; }
    // The run completed and the avatar id list has been replaced (the feedback event).
    virtual void HarvestCompleted() = 0;
};

}  // namespace harvest
