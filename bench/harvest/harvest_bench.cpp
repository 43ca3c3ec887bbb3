// A 50-page harvest (1,000 members, 2,050 requests, 110 x 110 JPEG avatars) from the sample
// forum on loopback, side by side with one curl process fetching the same 2,050 URLs over one
// kept-alive connection. The argument is the forum's simulated round-trip time in ms.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harvest/harvest.h"
#include "tools/sample-forum/sample_forum.h"
#include "web/http_request.h"

extern char** environ;

namespace {

constexpr int kMembers = 1000;
constexpr const char* kPages = "50";
constexpr const char* kForumName = "bench";

// Waits for the completion; shows nothing.
class QuietHost : public harvest::HarvestHost {
  public:
    web::Text ReadForumName() override { return kForumName; }
    web::Text ReadPageCountText() override { return kPages; }
    void ShowStatus(const web::Text&) override {}
    void HarvestCompleted() override {
        std::lock_guard lock(mutex_);
        done_ = true;
        changed_.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_; });
        done_ = false;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
};

// One forum per round-trip time, with the curl configuration of the URLs a harvest fetches.
struct Fixture {
    ~Fixture() {
        if (!curlConfig.empty()) {
            std::remove(curlConfig.c_str());
        }
    }
    std::unique_ptr<sample_forum::SampleForum> forum;
    std::string curlConfig;
    std::size_t requests = 0;
};

web::TextList RunHarvest(harvest::Harvest& harvest, QuietHost& host) {
    harvest.Start();
    host.Wait();
    harvest.Stop();
    return harvest.AvatarIdList();
}

Fixture& FixtureFor(int rttMs) {
    static std::map<int, Fixture> fixtures;
    Fixture& fixture = fixtures[rttMs];
    if (fixture.forum) {
        return fixture;
    }
    // The URL list comes from a harvest against a forum without delay and with the same members.
    sample_forum::SampleForum recorder({.membersPerForum = kMembers});
    recorder.Start();
    ::setenv("MOSARO_FORUM_HOST", recorder.HostAndPort().c_str(), 1);
    QuietHost host;
    {
        harvest::Harvest harvest(host);
        RunHarvest(harvest, host);
        harvest.ReleaseAvatars();
    }
    const std::vector<sample_forum::ReceivedRequest> requests = recorder.TakeRequests();
    recorder.Stop();

    fixture.forum = std::make_unique<sample_forum::SampleForum>(
        sample_forum::Options{.membersPerForum = kMembers,
                              .rtt = std::chrono::milliseconds(rttMs),
                              .keepRequests = false});
    fixture.forum->Start();
    const std::string origin = "http://" + fixture.forum->HostAndPort();
    // The forum draws each avatar on its first request: have it draw them all before the
    // measured runs, so that the harvest and curl are served alike.
    std::vector<std::string> avatars;
    for (const sample_forum::ReceivedRequest& request : requests) {
        if (request.target.starts_with("/avatar/")) {
            avatars.push_back(origin + request.target);
        }
    }
    {
        constexpr std::size_t kWarmers = 8;
        std::vector<std::jthread> warmers;
        for (std::size_t first = 0; first < kWarmers; ++first) {
            warmers.emplace_back([&avatars, first] {
                for (std::size_t i = first; i < avatars.size(); i += kWarmers) {
                    web::ReadWholeUrl(avatars[i]);
                }
            });
        }
    }
    fixture.curlConfig = "/tmp/mosaro-harvest-bench-" + std::to_string(::getpid()) + "-" +
                         std::to_string(rttMs) + ".curl";
    std::ofstream config(fixture.curlConfig);
    for (const sample_forum::ReceivedRequest& request : requests) {
        config << "url = \"" << origin << request.target << "\"\noutput = \"/dev/null\"\n";
    }
    fixture.requests = requests.size();
    return fixture;
}

double PeakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Harvest(benchmark::State& state) {
    Fixture& fixture = FixtureFor(int(state.range(0)));
    ::setenv("MOSARO_FORUM_HOST", fixture.forum->HostAndPort().c_str(), 1);
    QuietHost host;
    harvest::Harvest harvest(host);
    std::size_t members = 0;
    for (auto _ : state) {
        members = RunHarvest(harvest, host).size();
    }
    harvest.ReleaseAvatars();
    state.counters["members"] = double(members);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_CurlProcess(benchmark::State& state) {
    Fixture& fixture = FixtureFor(int(state.range(0)));
    std::string program = "curl", silent = "-s", config = "-K";
    char* argv[] = {program.data(), silent.data(), config.data(), fixture.curlConfig.data(),
                    nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        int status = -1;
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.counters["urls"] = double(fixture.requests);
}

BENCHMARK(BM_Harvest)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CurlProcess)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Harvest)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CurlProcess)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
