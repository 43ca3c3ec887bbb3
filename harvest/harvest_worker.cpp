#include "harvest/harvest_worker.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "picture/image_registry.h"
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

// Fills `memberNames` from the ranking pages; false when stopped.
bool ReadMemberPages(HarvestHost& host, const web::Text& forumHost, const web::Text& forumName,
                     int pageCount, web::TextList& memberNames, std::stop_token stop) {
    const web::Text pagePrefix =
        Concat({"http://", forumHost, "/f/like/furank?kw=", web::PercentEncode(forumName), "&pn="});
    // 64-bit so that a page count of INT_MAX ends instead of wrapping.
    for (std::int64_t page = 1; page <= pageCount; ++page) {
        if (stop.stop_requested()) {
            return false;
        }
        const std::string number = std::to_string(page);
        host.ShowStatus(Concat({kPageStatusHead, number, kPageStatusTail}));
        host.ShowProgress(HarvestHost::Step::Pages, page, pageCount);
        const web::Bytes body = web::HttpRequest(pagePrefix + number, {}, stop);
        if (stop.stop_requested()) {
            return false;
        }
        web::ExtractAll(web::BytesToText(body), kNameStartMarker, kEndMarker, &memberNames);
    }
    return !stop.stop_requested();
}

// One member's avatar registered; its id, or 0 when the member has none usable.
int FetchAvatar(const web::Text& forumHost, const web::Text& name, std::stop_token stop) {
    const web::Bytes panel =
        web::HttpRequest(Concat({"http://", forumHost, "/i/data/panel?un=", name}), {}, stop);
    if (stop.stop_requested()) {
        return 0;
    }
    const web::Text address =
        web::ExtractBetween(web::BytesToText(panel), kAvatarStartMarker, kEndMarker);
    if (address.empty()) {
        return 0;
    }
    const web::Bytes picture = web::ReadWholeUrl(address, stop);
    // A download cut short by the stop is not worth decoding.
    if (stop.stop_requested() || picture.empty()) {
        return 0;
    }
    return picture::LoadImageBytes(picture);
}

}  // namespace

HarvestResult HarvestWorker(HarvestHost& host, const web::Text& forumHost, std::stop_token stop) {
    HarvestResult result;
    if (stop.stop_requested()) {
        return result;
    }
    const web::Text forumName = host.ReadForumName();
    const int pageCount = web::TextToInt(host.ReadPageCountText());

    web::TextList memberNames;
    if (!ReadMemberPages(host, forumHost, forumName, pageCount, memberNames, stop)) {
        return result;
    }

    if (!host.MembersFound(memberNames.size())) {
        return result;
    }

    web::Text avatarIdText;
    const std::string memberCount = std::to_string(memberNames.size());
    for (std::size_t i = 0; i < memberNames.size(); ++i) {
        if (stop.stop_requested()) {
            return result;
        }
        const web::Text& name = memberNames[i];
        host.ShowStatus(Concat({kMemberStatusHead, web::UrlDecode(name), kMemberStatusMid,
                                std::to_string(i + 1), "-", memberCount}));
        host.ShowProgress(HarvestHost::Step::Avatars, std::int64_t(i + 1),
                          std::int64_t(memberNames.size()));
        const int id = FetchAvatar(forumHost, name, stop);
        if (id != 0) {
            result.registeredIds.push_back(id);
        }
        avatarIdText += std::to_string(id);
        avatarIdText += ',';
    }
    if (stop.stop_requested()) {
        return result;
    }

    result.avatarIdList = web::SplitText(avatarIdText, ",");
    result.completed = true;
    return result;
}

}  // namespace harvest
