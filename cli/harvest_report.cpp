#include "cli/harvest_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "cli/bounded_text.h"
#include "cli/json_text.h"
#include "cli/missing_face_words.h"
#include "web/code_page.h"
#include "web/url_coding.h"

namespace cli {
namespace {

using harvest::AvatarOutcome;

std::string_view OutcomeName(const harvest::MemberRecord& member) {
    switch (member.outcome) {
        case AvatarOutcome::Drawn:
            return "drawn";
        case AvatarOutcome::NoAvatar:
            return "no_avatar";
        case AvatarOutcome::DownloadFailed:
            return "download_failed";
        case AvatarOutcome::NotAPicture:
            return "not_a_picture";
        case AvatarOutcome::TooLarge:
            // Refused for the memory other avatars held, not for its own size.
            return member.budgetHeld ? "budget_full" : "too_large";
    }
    return "";
}

}  // namespace

std::string_view FailureText(harvest::RequestFailure failure) {
    using harvest::RequestFailure;
    switch (failure) {
        case RequestFailure::None:
            return "";
        case RequestFailure::CannotConnect:
            return "cannot connect";
        case RequestFailure::ConnectionLost:
            return "connection lost";
        case RequestFailure::TimedOut:
            return "timed out";
        case RequestFailure::ServerError:
            return "server error";
        case RequestFailure::Refused:
            return "refused";
        case RequestFailure::TooLarge:
            return "too large";
    }
    return "";
}

std::string SummaryLine(const std::vector<harvest::MemberRecord>& members,
                        picture::MissingFace missing) {
    std::size_t drawn = 0, fromCache = 0, stale = 0, budgetFull = 0;
    std::size_t missingBy[5] = {};
    for (const harvest::MemberRecord& member : members) {
        if (member.outcome == AvatarOutcome::Drawn) {
            ++drawn;
            fromCache += member.fromCache ? 1 : 0;
            stale += member.fromCache && member.failure != harvest::RequestFailure::None ? 1 : 0;
        } else if (member.outcome == AvatarOutcome::TooLarge && member.budgetHeld) {
            ++budgetFull;
        } else {
            ++missingBy[int(member.outcome)];
        }
    }
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string line = count(members.size(), "member, ", "members, ") +
                       count(drawn, "avatar drawn (", "avatars drawn (") +
                       std::to_string(fromCache) + " from the cache" +
                       (stale > 0 ? ", " + std::to_string(stale) + " of them stale)" : ")");
    const std::pair<std::size_t, const char*> causes[] = {
        {missingBy[int(AvatarOutcome::NoAvatar)], "no avatar on the panel"},
        {missingBy[int(AvatarOutcome::DownloadFailed)], "download failed"},
        {missingBy[int(AvatarOutcome::NotAPicture)], "not a picture"},
        {missingBy[int(AvatarOutcome::TooLarge)], "refused as too large"},
        {budgetFull, "refused as other avatars held the image budget"},
    };
    const char* separator = "; missing: ";
    for (const auto& [count, words] : causes) {
        if (count > 0) {
            line += separator + std::to_string(count) + " " + words;
            separator = ", ";
        }
    }
    if (drawn < members.size()) {
        line += InPlaceOfMissingFaces(missing);
    }
    return line;
}

std::string ReportLine(const harvest::MemberRecord& member, const MemberPlace& place) {
    // A hostile forum's names can be megabytes long; the report keeps as much of them as the
    // page does and says when it cut one.
    bool nameCut = false, forumNameCut = false;
    const std::string name =
        BoundedText(web::GbkToUtf8(web::UrlDecode(member.name)), kNameCharacters, &nameCut);
    const std::string forumName =
        BoundedText(web::GbkToUtf8(member.name), 3 * kNameCharacters, &forumNameCut);
    std::string line = "{\"name\":" + JsonString(name) +
                       ",\"forum_name\":" + JsonString(forumName) +
                       (nameCut || forumNameCut ? ",\"name_cut\":true" : "") +
                       ",\"avatar\":" + JsonString(web::GbkToUtf8(member.avatarAddress)) +
                       ",\"outcome\":" + JsonString(OutcomeName(member)) +
                       ",\"from_cache\":" + (member.fromCache ? "true" : "false") +
                       ",\"http_status\":" + std::to_string(member.httpStatus) +
                       ",\"bytes\":" + std::to_string(member.bytes) + "," + PlaceJson(place);
    if (member.failure != harvest::RequestFailure::None) {
        line += ",\"failure\":" + JsonString(FailureText(member.failure)) +
                ",\"failed_address\":" + JsonString(web::GbkToUtf8(member.failedAddress)) +
                ",\"reason\":" + JsonString(member.failureReason);
    }
    return line + "}\n";
}

}  // namespace cli
