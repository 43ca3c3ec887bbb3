#include "cli/harvest_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "picture/collage_layout.h"
#include "picture/save_picture.h"
#include "web/code_page.h"
#include "web/url_coding.h"

namespace cli {
namespace {

using harvest::AvatarOutcome;

// The layout's calls, kept as places; the window and canvas sizes clamp as the preview's do.
class PlaceRecorder : public picture::CollageView {
  public:
    void WriteWindowWidth(int width) override { windowWidth_ = Clamp(width); }
    int ReadWindowWidth() override { return windowWidth_; }
    void WriteWindowHeight(int) override {}
    void WriteCanvasWidth(int width) override { canvasWidth_ = Clamp(width); }
    int ReadCanvasWidth() override { return canvasWidth_; }
    void WriteCanvasHeight(int) override {}
    bool DrawImage(int, int x, int y, int, int) override {
        corners_.push_back({x, y});
        return true;
    }

    const std::vector<std::array<int, 2>>& Corners() const { return corners_; }

  private:
    static int Clamp(int value) { return std::clamp(value, 0, picture::kMaxExtent); }

    int windowWidth_ = 0;
    int canvasWidth_ = 0;
    std::vector<std::array<int, 2>> corners_;
};

std::string_view OutcomeName(AvatarOutcome outcome) {
    switch (outcome) {
        case AvatarOutcome::Drawn:
            return "drawn";
        case AvatarOutcome::NoAvatar:
            return "no_avatar";
        case AvatarOutcome::DownloadFailed:
            return "download_failed";
        case AvatarOutcome::NotAPicture:
            return "not_a_picture";
        case AvatarOutcome::TooLarge:
            return "too_large";
    }
    return "";
}

// A JSON string of UTF-8 `text`: quotes, backslashes and control characters escaped, a byte
// that begins no valid UTF-8 sequence written as U+FFFD.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += char(byte);
            } else if (byte < 0x20 || byte == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += char(byte);
            }
            ++i;
            continue;
        }
        // Lengths and the ranges of the second byte that keep a sequence valid (no overlong
        // forms, no surrogates, nothing past U+10FFFF).
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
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

std::vector<CellPlace> CellPlaces(std::string_view perRowText, std::string_view sizeText,
                                  std::size_t count) {
    PlaceRecorder recorder;
    picture::LayoutCollage(perRowText, sizeText, web::TextList(count, "0"), recorder);
    const long long size = web::TextToInt(sizeText);
    std::vector<CellPlace> places;
    places.reserve(count);
    for (const auto& [x, y] : recorder.Corners()) {
        places.push_back(size > 0 ? CellPlace{y / size, x / size} : CellPlace{});
    }
    return places;
}

std::string SummaryLine(const std::vector<harvest::MemberRecord>& members) {
    std::size_t drawn = 0, fromCache = 0, stale = 0;
    std::size_t missing[5] = {};
    for (const harvest::MemberRecord& member : members) {
        if (member.outcome == AvatarOutcome::Drawn) {
            ++drawn;
            fromCache += member.fromCache ? 1 : 0;
            stale += member.fromCache && member.failure != harvest::RequestFailure::None ? 1 : 0;
        } else {
            ++missing[int(member.outcome)];
        }
    }
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string line = count(members.size(), "member, ", "members, ") +
                       count(drawn, "avatar drawn (", "avatars drawn (") +
                       std::to_string(fromCache) + " from the cache" +
                       (stale > 0 ? ", " + std::to_string(stale) + " of them stale)" : ")");
    const std::pair<AvatarOutcome, const char*> causes[] = {
        {AvatarOutcome::NoAvatar, "no avatar on the panel"},
        {AvatarOutcome::DownloadFailed, "download failed"},
        {AvatarOutcome::NotAPicture, "not a picture"},
        {AvatarOutcome::TooLarge, "refused as too large"},
    };
    const char* separator = "; missing: ";
    for (const auto& [outcome, words] : causes) {
        if (const std::size_t count = missing[int(outcome)]; count > 0) {
            line += separator + std::to_string(count) + " " + words;
            separator = ", ";
        }
    }
    return line;
}

std::string ReportLine(const harvest::MemberRecord& member, const CellPlace& place) {
    const std::string name = web::GbkToUtf8(web::UrlDecode(member.name));
    std::string line = "{\"name\":" + JsonString(name) +
                       ",\"forum_name\":" + JsonString(web::GbkToUtf8(member.name)) +
                       ",\"avatar\":" + JsonString(web::GbkToUtf8(member.avatarAddress)) +
                       ",\"outcome\":" + JsonString(OutcomeName(member.outcome)) +
                       ",\"from_cache\":" + (member.fromCache ? "true" : "false") +
                       ",\"http_status\":" + std::to_string(member.httpStatus) +
                       ",\"bytes\":" + std::to_string(member.bytes) +
                       ",\"row\":" + std::to_string(place.row) +
                       ",\"column\":" + std::to_string(place.column);
    if (member.failure != harvest::RequestFailure::None) {
        line += ",\"failure\":" + JsonString(FailureText(member.failure)) +
                ",\"failed_address\":" + JsonString(web::GbkToUtf8(member.failedAddress)) +
                ",\"reason\":" + JsonString(member.failureReason);
    }
    return line + "}\n";
}

bool WriteReport(const std::string& path, const picture::SaveRules& rules,
                 const std::vector<harvest::MemberRecord>& members,
                 const std::vector<CellPlace>& places, std::string& reason) {
    std::string text;
    for (std::size_t i = 0; i < members.size(); ++i) {
        text += ReportLine(members[i], i < places.size() ? places[i] : CellPlace{});
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    const picture::WriteResult result = picture::WriteFileBytes(path, std::span(&bytes, 1), rules);
    reason = result.reason;
    return result.ok;
}

}  // namespace cli
