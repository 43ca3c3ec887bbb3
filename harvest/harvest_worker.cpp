#include "harvest/harvest_worker.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "harvest/job_pool.h"
#include "harvest/patient_request.h"
#include "picture/image_registry.h"
#include "web/curl_session.h"
#include "web/extract.h"
#include "web/http_request.h"
#include "web/url_coding.h"

namespace harvest {
namespace {

// The progress texts' fixed parts, in GBK.
// 正在提取第
constexpr std::string_view kPageStatusHead = "\xD5\xFD\xD4\xDA\xCC\xE1\xC8\xA1\xB5\xDA";
// 页会员ID
constexpr std::string_view kPageStatusTail = "\xD2\xB3\xBB\xE1\xD4\xB1\x49\x44";
// 正在提取
constexpr std::string_view kMemberStatusHead = "\xD5\xFD\xD4\xDA\xCC\xE1\xC8\xA1";
// 的头像, then three spaces
constexpr std::string_view kMemberStatusMid = "\xB5\xC4\xCD\xB7\xCF\xF1\x20\x20\x20";

constexpr std::string_view kNameStartMarker = "username=\"";
constexpr std::string_view kAvatarStartMarker = "<img class=\"head_img\" src=\"";
constexpr std::string_view kEndMarker = "\"";

web::Text Concat(std::initializer_list<std::string_view> parts) {
    web::Text text;
    for (std::string_view part : parts) {
        text += part;
    }
    return text;
}

// The host as the jobs share it: one call at a time, none after a stop, and the counts a bar
// shows.
class SharedHost {
  public:
    SharedHost(HarvestHost& host, std::stop_token stop) : host_(host), stop_(std::move(stop)) {}

    void ShowStatus(const web::Text& status) {
        std::lock_guard lock(mutex_);
        if (!stop_.stop_requested()) {
            host_.ShowStatus(status);
        }
    }
    void BeginStep(HarvestHost::Step step, std::int64_t total) {
        std::lock_guard lock(mutex_);
        step_ = step;
        done_ = 0;
        total_ = total;
        if (!stop_.stop_requested()) {
            host_.ShowProgress(step_, done_, total_);
        }
    }
    void OneDone() {
        std::lock_guard lock(mutex_);
        ++done_;
        if (!stop_.stop_requested()) {
            host_.ShowProgress(step_, done_, total_);
        }
    }
    void RequestOpened() { ChangeOpen(+1); }
    void RequestClosed() { ChangeOpen(-1); }

  private:
    void ChangeOpen(int change) {
        std::lock_guard lock(mutex_);
        open_ += change;
        if (!stop_.stop_requested()) {
            host_.ShowRequestsOpen(open_);
        }
    }

    HarvestHost& host_;
    const std::stop_token stop_;
    std::mutex mutex_;
    HarvestHost::Step step_ = HarvestHost::Step::Pages;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    int open_ = 0;
};

// What every request of a run shares.
struct Run {
    SharedHost& host;
    const web::Text& forumHost;
    const HarvestOptions& options;
    std::stop_token stop;

    // Makes a request, tried again as the options allow; `attempt` fills the report.
    template <typename Attempt>
    web::Bytes Request(web::RequestReport& report, Attempt attempt) {
        return TryPatiently(options.retries, stop, report, [&](web::RequestReport& tried) {
            host.RequestOpened();
            web::Bytes body = attempt(tried);
            host.RequestClosed();
            return body;
        });
    }
};

std::string ReasonOf(const web::RequestReport& report) {
    if (!report.reason.empty()) {
        return report.reason;
    }
    return "the server answered " + std::to_string(report.status);
}

void NoteFailure(MemberRecord& record, const web::RequestReport& report, const web::Text& address) {
    record.failure = FailureOf(report);
    record.outcome = record.failure == RequestFailure::TooLarge ? AvatarOutcome::TooLarge
                                                                : AvatarOutcome::DownloadFailed;
    record.failedAddress = address;
    record.failureReason = ReasonOf(report);
}

// The names of one ranking page, in order of appearance.
struct PageRead {
    web::TextList names;
    std::optional<PageFailure> failure;
};

PageRead ReadRankingPage(Run& run, const web::Text& address) {
    web::RequestReport report;
    const web::Bytes body = run.Request(report, [&](web::RequestReport& tried) {
        web::HttpRequestArgs args;
        args.report = &tried;
        return web::HttpRequest(address, args, run.stop);
    });
    PageRead read;
    if (run.stop.stop_requested()) {
        return read;
    }
    if (const RequestFailure failure = FailureOf(report); failure != RequestFailure::None) {
        read.failure = PageFailure{address, failure, ReasonOf(report)};
    } else if (report.status >= 300 && report.status < 400) {
        // A redirect left unfollowed (its budget spent, or no place we may go): the page itself
        // never came, and a run none of whose pages came must not pass for a forum without
        // members.
        read.failure = PageFailure{
            address, RequestFailure::Refused,
            report.redirectsSpent
                ? "redirected more than " + std::to_string(web::kMaxRedirects) + " times"
                : ReasonOf(report)};
    }
    // The body counts whatever the status, as it always has.
    web::ExtractAll(web::BytesToText(body), kNameStartMarker, kEndMarker, &read.names, {},
                    run.stop);
    return read;
}

// Fills `memberNames` from the ranking pages, in page order; false when stopped.
bool ReadMemberPages(Run& run, const web::Text& forumName, int pageCount,
                     web::TextList& memberNames, std::vector<PageFailure>& pageFailures) {
    const web::Text pagePrefix = Concat(
        {"http://", run.forumHost, "/f/like/furank?kw=", web::PercentEncode(forumName), "&pn="});
    std::mutex mutex;
    std::map<std::int64_t, PageRead> pages;  // only pages with names or a failure
    // 64-bit so that a page count of INT_MAX ends instead of wrapping.
    const std::int64_t count = std::max(pageCount, 0);
    run.host.BeginStep(HarvestHost::Step::Pages, count);
    RunJobs(count, run.options.jobs, run.stop, [&](std::int64_t index) {
        const std::string number = std::to_string(index + 1);
        run.host.ShowStatus(Concat({kPageStatusHead, number, kPageStatusTail}));
        PageRead read = ReadRankingPage(run, pagePrefix + number);
        if (run.stop.stop_requested()) {
            return;
        }
        if (!read.names.empty() || read.failure) {
            std::lock_guard lock(mutex);
            pages.emplace(index, std::move(read));
        }
        run.host.OneDone();
    });
    if (run.stop.stop_requested()) {
        return false;
    }
    for (auto& [index, read] : pages) {
        std::move(read.names.begin(), read.names.end(), std::back_inserter(memberNames));
        if (read.failure) {
            pageFailures.push_back(std::move(*read.failure));
        }
    }
    return true;
}

// Registers `bytes` as the member's avatar, at its face size when the run knows it; false, with
// the reason in the record, when they are no picture we can use.
bool Register(const Run& run, MemberRecord& record, const web::Bytes& bytes, bool fromCache) {
    record.bytes = bytes.size();
    record.fromCache = fromCache;
    picture::ImageRefusal refusal = picture::ImageRefusal::NotAPicture;
    const int face = run.options.faceSize;
    const int id = bytes.empty() ? 0
                   : face > 0 ? picture::LoadImageBytes(bytes, &refusal, picture::ImageHold::Kept,
                                                        {face, face})
                              : picture::LoadResizableImage(bytes, &refusal);
    if (id == 0) {
        record.budgetHeld = refusal == picture::ImageRefusal::BudgetHeld;
        record.outcome = refusal == picture::ImageRefusal::TooLarge || record.budgetHeld
                             ? AvatarOutcome::TooLarge
                             : AvatarOutcome::NotAPicture;
        return false;
    }
    record.id = id;
    record.outcome = AvatarOutcome::Drawn;
    return true;
}

// Downloads the avatar the record names, or takes it from the store, and registers it.
void FetchAvatar(Run& run, MemberRecord& record) {
    const web::Text& address = record.avatarAddress;
    AvatarStore* store = run.options.store;
    std::optional<AvatarStore::Entry> kept = store ? store->Find(address) : std::nullopt;
    if (kept && kept->fresh) {
        if (Register(run, record, kept->bytes, true)) {
            return;
        }
        kept.reset();  // a kept entry that is no picture is fetched again
    }
    web::WholeUrlArgs args;
    if (kept && !kept->etag.empty()) {
        args.headerLines.push_back("If-None-Match: " + kept->etag);
    }
    if (kept && !kept->lastModified.empty()) {
        args.headerLines.push_back("If-Modified-Since: " + kept->lastModified);
    }
    const auto download = [&](web::RequestReport& report) {
        return run.Request(report, [&](web::RequestReport& tried) {
            args.report = &tried;
            return web::ReadWholeUrl(address, run.stop, args);
        });
    };

    web::RequestReport report;
    web::Bytes body = download(report);
    if (!args.headerLines.empty() && report.end == web::RequestEnd::Answered &&
        report.status == 304 && !run.stop.stop_requested()) {
        store->Renew(address);
        if (Register(run, record, kept->bytes, true)) {
            record.httpStatus = report.status;
            return;
        }
        args.headerLines.clear();  // the kept bytes are no picture: ask for the avatar anew
        kept.reset();
        report = {};
        body = download(report);
    }
    // A download cut short by the stop is not worth decoding.
    if (run.stop.stop_requested()) {
        return;
    }
    record.httpStatus = report.status;
    if (Register(run, record, body, false)) {
        if (store && FailureOf(report) == RequestFailure::None) {
            store->Store(address, body, report.etag, report.lastModified);
        }
        return;
    }
    if (FailureOf(report) != RequestFailure::None) {
        NoteFailure(record, report, address);
    }
    if (kept && record.failure == RequestFailure::Refused) {
        store->Forget(address);
    }
    // The server could not answer: the copy kept from an earlier run, though past its age, is
    // better than a white cell. A refusal (the avatar is gone) is believed, and the copy dropped.
    if (kept && IsLackOfAnswer(record.failure)) {
        MemberRecord withKept = record;
        if (Register(run, withKept, kept->bytes, true)) {
            record = std::move(withKept);
        }
    }
}

// One member's panel, avatar address and avatar.
MemberRecord FetchMember(Run& run, const web::Text& name) {
    MemberRecord record;
    record.name = name;
    const web::Text panelAddress = Concat({"http://", run.forumHost, "/i/data/panel?un=", name});
    web::RequestReport report;
    const web::Bytes panel = run.Request(report, [&](web::RequestReport& tried) {
        web::HttpRequestArgs args;
        args.report = &tried;
        return web::HttpRequest(panelAddress, args, run.stop);
    });
    if (run.stop.stop_requested()) {
        return record;
    }
    record.httpStatus = report.status;
    record.avatarAddress =
        web::ExtractBetween(web::BytesToText(panel), kAvatarStartMarker, kEndMarker);
    if (record.avatarAddress.empty()) {
        if (FailureOf(report) != RequestFailure::None) {
            NoteFailure(record, report, panelAddress);
        }
        return record;  // NoAvatar unless the panel could not be read
    }
    FetchAvatar(run, record);
    return record;
}

}  // namespace

HarvestResult HarvestWorker(HarvestHost& host, const web::Text& forumHost, std::stop_token stop,
                            const HarvestOptions& options) {
    HarvestResult result;
    if (stop.stop_requested()) {
        return result;
    }
    const web::Text forumName = host.ReadForumName();
    const int pageCount = web::TextToInt(host.ReadPageCountText());

    SharedHost sharedHost(host, stop);
    HarvestOptions bounded = options;
    bounded.jobs = std::clamp(options.jobs, 1, kMaxJobs);
    Run run{sharedHost, forumHost, bounded, stop};
    web::TextList memberNames;
    if (!ReadMemberPages(run, forumName, pageCount, memberNames, result.pageFailures)) {
        return result;
    }

    if (!host.MembersFound(memberNames.size())) {
        return result;
    }

    std::vector<MemberRecord> members(memberNames.size());
    const std::string memberCount = std::to_string(memberNames.size());
    sharedHost.BeginStep(HarvestHost::Step::Avatars, std::int64_t(memberNames.size()));
    RunJobs(std::int64_t(memberNames.size()), bounded.jobs, stop, [&](std::int64_t i) {
        const web::Text& name = memberNames[std::size_t(i)];
        sharedHost.ShowStatus(Concat({kMemberStatusHead, web::UrlDecode(name), kMemberStatusMid,
                                      std::to_string(i + 1), "-", memberCount}));
        members[std::size_t(i)] = FetchMember(run, name);
        if (!stop.stop_requested()) {
            sharedHost.OneDone();
        }
    });
    for (const MemberRecord& member : members) {
        if (member.id != 0) {
            result.registeredIds.push_back(member.id);
        }
    }
    if (stop.stop_requested()) {
        return result;
    }

    result.avatarIdList.reserve(members.size());
    for (const MemberRecord& member : members) {
        result.avatarIdList.push_back(std::to_string(member.id));
    }
    result.members = std::move(members);
    result.completed = true;
    return result;
}

}  // namespace harvest
