#pragma once

#include <cstddef>
#include <cstdint>

#include "web/text.h"

namespace harvest {

// What a harvest needs of its front end. Every method is called on the worker thread; the
// front end marshals to its own thread where it must.
class HarvestHost {
  public:
    virtual ~HarvestHost() = default;

    // The forum name and the page-count text, read once when the worker starts.
    virtual web::Text ReadForumName() = 0;
    virtual web::Text ReadPageCountText() = 0;
    // A progress text, in the order the worker produces them.
    virtual void ShowStatus(const web::Text& status) = 0;
    // Where the run stands, for a front end that draws a bar: at page `current` of `total` in the
    // page loop, then at member `current` of `total`. Follows the status text it belongs to.
    enum class Step { Pages, Avatars };
    virtual void ShowProgress(Step /*step*/, std::int64_t /*current*/, std::int64_t /*total*/) {}
    // The ranking pages are read and `count` members found, before any panel is asked for. A
    // front end that cannot use that many ends the run here by giving false: the run then ends
    // as if stopped.
    virtual bool MembersFound(std::size_t /*count*/) { return true; }
    // The run completed and the avatar id list has been replaced (the feedback event).
    virtual void HarvestCompleted() = 0;
};

}  // namespace harvest
