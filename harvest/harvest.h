#pragma once

#include <memory>

#include "harvest/harvest_host.h"
#include "harvest/harvest_worker.h"
#include "web/text.h"

namespace harvest {

// The forum service's web host: MOSARO_FORUM_HOST (host or host:port) when set, else the real
// service's host.
web::Text ForumHost();

// One harvest at a time: the worker thread with its page loop and avatar phase, and the
// program-wide AvatarIdList it leaves behind. Start, Stop and the destructor belong to the front
// end's thread, never to a HarvestHost call; AvatarIdList may be read from any thread.
class Harvest {
  public:
    explicit Harvest(HarvestHost& host);
    ~Harvest();  // stops and joins a running worker
    Harvest(const Harvest&) = delete;
    Harvest& operator=(const Harvest&) = delete;

    // Starts the worker (stopping one still running); it reads its inputs from the host and the
    // forum host from ForumHost().
    void Start(const HarvestOptions& options = {});
    // Ends a running worker at once and waits for it; a stopped run leaves AvatarIdList as it
    // was and releases the images it had registered. No completion follows a stop.
    void Stop();
    bool IsRunning() const;

    // The members of the last completed run, in member order, replaced together with
    // AvatarIdList; and the ranking pages that run could not read.
    std::vector<MemberRecord> Members() const;
    std::vector<PageFailure> PageFailures() const;

    // The image ids of the last completed run, one decimal item per member, "0" where the
    // member had no usable avatar.
    web::TextList AvatarIdList() const;
    // Releases every image AvatarIdList names; the list itself stays as it is.
    void ReleaseAvatars();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace harvest
