#pragma once

// What the harvest tests share: solid-colour avatars, a host that records what the worker shows
// interleaved with what the forum received.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "harvest/harvest_host.h"
#include "tools/sample-forum/sample_forum.h"

namespace harvest_test {

struct Rgb {
    std::uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
};

// A 24-bit BMP file of one colour.
std::string SolidBmp(int width, int height, Rgb colour);

// "Text" in GBK from UTF-8 source text.
std::string Gbk(const std::string& utf8);

// A member-ranking page holding `username="..."` for each of `names`, verbatim.
std::string RankingPage(const std::vector<std::string>& names);
// A member panel page whose avatar marker points at `address`.
std::string PanelPage(const std::string& address);

// Records the worker's calls. With a forum, each status is preceded in Events() by the requests
// the forum had received before it, so the order of texts and requests can be checked.
class RecordingHost : public harvest::HarvestHost {
  public:
    RecordingHost(std::string forumName, std::string pageCountText,
                  sample_forum::SampleForum* forum = nullptr);

    web::Text ReadForumName() override;
    web::Text ReadPageCountText() override;
    void ShowStatus(const web::Text& status) override;
    void HarvestCompleted() override;

    // The inputs of the next run.
    void SetInputs(std::string forumName, std::string pageCountText);
    // Waits until `count` runs have completed, at most `timeout`.
    bool WaitForCompletions(int count,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the worker has shown `count` statuses.
    bool WaitForStatuses(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int Completions() const;
    std::vector<std::string> Statuses() const;
    // "status:TEXT" and "request:TARGET" entries, in order; requests after the last status are
    // collected by this call.
    std::vector<std::string> Events();

  private:
    void TakeRequestsLocked();

    std::string forumName_;
    std::string pageCountText_;
    sample_forum::SampleForum* forum_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> statuses_;
    std::vector<std::string> events_;
    int completions_ = 0;
};

}  // namespace harvest_test
