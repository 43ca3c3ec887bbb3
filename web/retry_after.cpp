#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "web/request_report.h"

namespace web {

std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view value) {
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Anything past a day is as good as a day; the caller caps it further.
        const std::string_view digits = value.size() > 6 ? "86400" : value;
        return std::chrono::seconds(std::stol(std::string(digits)));
    }
    const std::string text(value);
    const time_t when = curl_getdate(text.c_str(), nullptr);
    if (when < 0)
        return std::nullopt;
    const time_t now = std::time(nullptr);
    return std::chrono::seconds(when > now ? when - now : 0);
}

}  // namespace web
