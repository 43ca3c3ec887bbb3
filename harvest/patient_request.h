#pragma once

// A request tried again while it brings no usable answer: no connection, a broken or stalled
// answer, 5xx or 429. Internal to harvest/.

#include <chrono>
#include <functional>
#include <stop_token>

#include "harvest/member_record.h"
#include "web/request_report.h"
#include "web/text.h"

namespace harvest {

// The longest wait before another try, whatever the server asks for.
inline constexpr std::chrono::seconds kMaxBackOff{60};
inline constexpr std::chrono::milliseconds kFirstBackOff{500};

// Why the request brought nothing usable, None when it answered 2xx or 3xx.
RequestFailure FailureOf(const web::RequestReport& report);

// True when another try may bring what this one did not.
bool WorthAnotherTry(const web::RequestReport& report);

// The wait before try `retry` + 2 (0 for the first retry): the server's Retry-After when it
// gave one, else 0.5 s doubling with each retry and jittered; never more than kMaxBackOff.
std::chrono::milliseconds BackOff(int retry, const web::RequestReport& report);

// Makes one try with `attempt` (which fills the report), then up to `retries` more while
// WorthAnotherTry, waiting BackOff between them. A stop ends the wait at once. Gives the last
// try's body; `report` holds how it ended.
web::Bytes TryPatiently(int retries, std::stop_token stop, web::RequestReport& report,
                        const std::function<web::Bytes(web::RequestReport&)>& attempt);

}  // namespace harvest
