#include "harvest/harvest.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "harvest/harvest_worker.h"
#include "picture/image_registry.h"

namespace harvest {
namespace {

constexpr const char* kDefaultForumHost = "tieba.baidu.com";

std::unordered_set<int> IdsOf(const web::TextList& avatarIds) {
    std::unordered_set<int> ids;
    for (const web::Text& item : avatarIds) {
        if (const int id = web::TextToInt(item); id != 0) {
            ids.insert(id);
        }
    }
    return ids;
}

}  // namespace

web::Text ForumHost() {
    const char* host = std::getenv("MOSARO_FORUM_HOST");
    return host != nullptr && *host != '\0' ? web::Text(host) : web::Text(kDefaultForumHost);
}

struct Harvest::State {
    explicit State(HarvestHost& h) : host(h) {}

    HarvestHost& host;
    std::jthread worker;
    std::atomic<bool> running{false};

    // Guards the list and its flag: the worker replaces them, the front end reads them.
    mutable std::mutex listMutex;
    web::TextList avatarIdList;
    std::vector<MemberRecord> members;
    std::vector<PageFailure> pageFailures;
    bool avatarsReleased = false;  // ReleaseAvatars ran: the list's ids may name others' images

    void Run(std::stop_token stop, const web::Text& forumHost, const HarvestOptions& options);
};

void Harvest::State::Run(std::stop_token stop, const web::Text& forumHost,
                         const HarvestOptions& options) {
    HarvestResult result = HarvestWorker(host, forumHost, stop, options);

    std::unordered_set<int> unnamed;  // images that no list names any more
    bool completed = false;
    {
        std::lock_guard lock(listMutex);
        // A stop requested before this point wins: the list stays and no completion follows.
        if (result.completed && !stop.stop_requested()) {
            completed = true;
            if (!avatarsReleased) {
                unnamed = IdsOf(avatarIdList);
            }
            // An id the registry has handed out again to this run stays.
            for (int id : IdsOf(result.avatarIdList)) {
                unnamed.erase(id);
            }
            avatarIdList = std::move(result.avatarIdList);
            members = std::move(result.members);
            pageFailures = std::move(result.pageFailures);
            avatarsReleased = false;
        }
    }
    if (!completed) {
        unnamed.insert(result.registeredIds.begin(), result.registeredIds.end());
    }
    for (int id : unnamed) {
        picture::UnloadImage(id);
    }
    running = false;
    if (completed) {
        host.HarvestCompleted();
    }
}

Harvest::Harvest(HarvestHost& host) : state_(std::make_unique<State>(host)) {}

Harvest::~Harvest() {
    Stop();
}

void Harvest::Start(const HarvestOptions& options) {
    Stop();  // one worker at a time
    state_->running = true;
    state_->worker =
        std::jthread([state = state_.get(), forumHost = ForumHost(),
                      options](std::stop_token stop) { state->Run(stop, forumHost, options); });
}

void Harvest::Stop() {
    std::jthread& worker = state_->worker;
    if (!worker.joinable()) {
        return;
    }
    worker.request_stop();
    // Called from inside a HarvestHost call, on the worker's own thread, a stop can only be
    // asked for: a thread cannot wait for itself.
    if (worker.get_id() == std::this_thread::get_id()) {
        return;
    }
    worker.join();
}

bool Harvest::IsRunning() const {
    return state_->running;
}

std::vector<MemberRecord> Harvest::Members() const {
    std::lock_guard lock(state_->listMutex);
    return state_->members;
}

std::vector<PageFailure> Harvest::PageFailures() const {
    std::lock_guard lock(state_->listMutex);
    return state_->pageFailures;
}

web::TextList Harvest::AvatarIdList() const {
    std::lock_guard lock(state_->listMutex);
    return state_->avatarIdList;
}

void Harvest::ReleaseAvatars() {
    std::lock_guard lock(state_->listMutex);
    for (const web::Text& item : state_->avatarIdList) {
        if (const int id = web::TextToInt(item); id != 0) {
            picture::UnloadImage(id);
        }
    }
    state_->avatarsReleased = true;
}

}  // namespace harvest
