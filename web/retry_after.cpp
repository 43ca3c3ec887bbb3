#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>

#include "web/request_report.h"

namespace web {
namespace {

// Anything past a day is as good as a day; the caller caps the wait further. Every value is
// held below this before it is converted or multiplied, so no conversion can overflow.
constexpr long long kLongestAsked = 24 * 60 * 60;

bool AllDigits(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whole seconds, saturating: leading zeros count for nothing, more digits than a day has mean
// a day.
long long SaturatedSeconds(std::string_view digits) {
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > std::to_string(kLongestAsked).size())
        return kLongestAsked;
    long long seconds = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    return std::min(seconds, kLongestAsked);
}

}  // namespace

std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view value) {
    if (value.empty())
        return std::nullopt;
    if (AllDigits(value))
        return std::chrono::seconds(SaturatedSeconds(value));
    const std::string text(value);
    const time_t when = curl_getdate(text.c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    const time_t now = std::time(nullptr);
    // Both are past 1970 here, so the difference cannot overflow.
    const long long ahead = when > now ? static_cast<long long>(when - now) : 0;
    return std::chrono::seconds(std::min(ahead, kLongestAsked));
}

}  // namespace web
