/*
 * Builds inputs for harvest tests: a solid-colour 24-bit BMP, GBK text, a ranking page of user
 * links, and a panel page holding one head image. RecordingHost keeps the statuses and completions
 * the harvest reports under one mutex and wakes waiters through a condition variable. When given a
 * sample forum, it folds that forum's received requests into one event log. Those requests are
 * drained whenever a status arrives or the log is read, so each request lands before the status
 * that followed it.
 */
#include "tests/harvest/forum_fixture.h"

#include "web/code_page.h"

namespace harvest_test {
namespace {

// Writes the low `bytes` bytes of `value`, lowest first, as BMP requires.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += char((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string SolidBmp(int width, int height, Rgb colour) {
    // Each pixel row is padded to a multiple of 4 bytes; for width 5, 15 bytes round up to 16.
    const int row = (width * 3 + 3) & ~3;
    std::string bmp = "BM";
    // The 54 bytes are the 14-byte file header plus the 40-byte info header.
    PutLe(bmp, 54 + row * height, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    PutLe(bmp, 40, 4);
    PutLe(bmp, width, 4);
    PutLe(bmp, height, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    // These six zeros fill the info header's remaining fields: compression, image size, both
    // resolutions and both colour counts.
    for (int i = 0; i < 6; ++i) {
        PutLe(bmp, 0, 4);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // BMP stores each pixel in blue, green, red order.
            bmp += char(colour.b);
            bmp += char(colour.g);
            bmp += char(colour.r);
        }
        bmp.append(row - width * 3, '\0');
    }
    return bmp;
}

std::string Gbk(const std::string& utf8) {
    return web::Utf8ToGbk(utf8);
}

std::string RankingPage(const std::vector<std::string>& names) {
    std::string page = "<html><body><table>\n";
    for (const std::string& name : names) {
        // Names are inserted as given, without escaping.
        page += "<tr><td><a class=\"user\" username=\"" + name + "\" href=\"#\">x</a></td></tr>\n";
    }
    return page + "</table></body></html>\n";
}

std::string PanelPage(const std::string& address) {
    return "<div class=\"panel\"><img class=\"head_img\" src=\"" + address +
           "\" /><span>member</span></div>";
}

RecordingHost::RecordingHost(std::string forumName, std::string pageCountText,
                             sample_forum::SampleForum* forum)
    : forumName_(std::move(forumName)), pageCountText_(std::move(pageCountText)), forum_(forum) {}

// The caller must hold mutex_. With no forum, no request events are recorded.
void RecordingHost::TakeRequestsLocked() {
    if (forum_ == nullptr) {
        return;
    }
    for (const sample_forum::ReceivedRequest& request : forum_->TakeRequests()) {
        events_.push_back("request:" + request.target);
    }
}

void RecordingHost::ShowStatus(const web::Text& status) {
    std::lock_guard lock(mutex_);
    TakeRequestsLocked();
    events_.push_back("status:" + status);
    statuses_.push_back(status);
    changed_.notify_all();
}

void RecordingHost::HarvestCompleted() {
    std::lock_guard lock(mutex_);
    ++completions_;
    changed_.notify_all();
}

void RecordingHost::SetInputs(std::string forumName, std::string pageCountText) {
    std::lock_guard lock(mutex_);
    forumName_ = std::move(forumName);
    pageCountText_ = std::move(pageCountText);
}

web::Text RecordingHost::ReadForumName() {
    std::lock_guard lock(mutex_);
    return forumName_;
}

web::Text RecordingHost::ReadPageCountText() {
    std::lock_guard lock(mutex_);
    return pageCountText_;
}

bool RecordingHost::WaitForCompletions(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns false if `count` is not reached within `timeout`; the count is checked under the
    // lock.
    return changed_.wait_for(lock, timeout, [&] { return completions_ >= count; });
}

bool RecordingHost::WaitForStatuses(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return statuses_.size() >= count; });
}

int RecordingHost::Completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
}

std::vector<std::string> RecordingHost::Statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

std::vector<std::string> RecordingHost::Events() {
    std::lock_guard lock(mutex_);
    TakeRequestsLocked();
    return events_;
}

}  // namespace harvest_test
