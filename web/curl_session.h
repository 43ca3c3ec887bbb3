#pragma once

// One HTTP transfer over libcurl, on a fresh easy handle within the calling thread's own multi
// handle, so that connections stay open from one request to the next. Internal to web/.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "web/request_report.h"
#include "web/text.h"

namespace web {

inline constexpr std::chrono::seconds kConnectTimeout{60};
// A transfer that delivers nothing for this long is abandoned.
inline constexpr std::chrono::seconds kStallTimeout{30};
inline constexpr long kMaxRedirects = 10;
inline constexpr std::size_t kMaxBodyBytes = 256u * 1024 * 1024;

struct TransferRequest {
    std::string url;  // absolute http or https URL, every byte fit for a request line
    bool post = false;
    const Bytes* postBody = nullptr;
    std::vector<std::string> headerLines;  // sent in this order after libcurl's Host line
    std::string userAgent;
    bool http10 = false;
    bool followRedirects = true;
    long maxRedirects = kMaxRedirects;  // how many libcurl may follow; 0 refuses the first
    std::optional<std::string> proxy;   // "host:port"; absent: a direct connection
    std::size_t maxBodyBytes = kMaxBodyBytes;
    // Cookies that servers set are kept in the process's one cookie store (cookie_store.h) and
    // sent back.
    bool keepCookies = false;
};

enum class TransferOutcome {
    kComplete,
    kNoResponse,      // failed before a response arrived (connect, TLS, protocol)
    kBrokenResponse,  // failed after the response had begun; what arrived is kept
    kTooLarge,        // the body outgrew kMaxBodyBytes
    kStopped,
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::kNoResponse;
    std::string rawHeaders;  // the final response's: status line, CR LF after each line, CR LF
    Bytes body;              // the final response's
    RequestEnd end = RequestEnd::CannotConnect;
    long status = 0;     // the final response's status, 0 when none arrived
    std::string reason;  // libcurl's words when the transfer failed
    long redirects = 0;  // followed by libcurl within the transfer
};

TransferResult RunTransfer(const TransferRequest& request, std::stop_token stop);

// The transfer fuzzer's way in: when set, it is called with each configured easy handle (a
// CURL*) just before the transfer starts, so that canned answers can stand in for a server. No
// program sets it; set it before the first transfer on any thread.
using TransferHook = void (*)(void* easy);
void SetTransferHookForFuzzing(TransferHook hook);

}  // namespace web
