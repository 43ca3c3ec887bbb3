#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// How one request ended, for callers that tell failures apart.
enum class RequestEnd {
    Answered,        // a whole answer arrived, whatever its status
    NoAddress,       // not an http or https address: no request was made
    CannotConnect,   // refused, unreachable, name not resolved
    ConnectionLost,  // the connection broke before the answer was whole
    TimedOut,        // no connection in time, or the answer stalled
    TooLarge,        // the body passed the size cap
    Stopped,         // abandoned at the caller's stop request
};

struct RequestReport {
    RequestEnd end = RequestEnd::CannotConnect;
    long status = 0;     // the final answer's HTTP status; 0 when none arrived
    std::string reason;  // the transport's own words when the request failed
    // Values of the final answer's header lines of these names, empty when absent.
    std::string retryAfter;
    std::string etag;
    std::string lastModified;
    // The final answer is a redirect left unfollowed because the redirect budget was spent.
    bool redirectsSpent = false;
};

// The wait a Retry-After value asks for: whole seconds, or an HTTP date (0 when it has passed),
// never more than a day however far off or long the value. Nothing when the value is neither.
std::optional<std::chrono::seconds> RetryAfterDelay(std::string_view value);

}  // namespace web
