#pragma once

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
    // The run completed and the avatar id list has been replaced (the feedback event).
    virtual void HarvestCompleted() = 0;
};

}  // namespace harvest
