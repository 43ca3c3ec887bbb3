/*
 * Decides how a request ended and whether to try it again. FailureOf turns the transport's end and
 * the HTTP status into a RequestFailure, WorthAnotherTry judges that failure, and BackOff picks
 * the wait. TryPatiently loops over these, sleeping between tries in a wait that a stop ends at
 * once.
 */
#include "harvest/patient_request.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <random>

namespace harvest {
namespace {

// Sleeps for `delay` unless a stop comes first; false when stopped.
bool SleepUnlessStopped(std::chrono::milliseconds delay, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so the wait ends only when the delay runs out or the stop
    // token fires; the local mutex exists only because the wait needs a lock.
    wake.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
}

// A factor in [0.75, 1.25) that keeps parallel jobs from retrying in step.
double Jitter() {
    thread_local std::minstd_rand random{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.75, 1.25)(random);
}

}  // namespace

RequestFailure FailureOf(const web::RequestReport& report) {
    switch (report.end) {
        case web::RequestEnd::Answered:
            break;
        case web::RequestEnd::NoAddress:
        case web::RequestEnd::CannotConnect:
        case web::RequestEnd::Stopped:
            return RequestFailure::CannotConnect;
        case web::RequestEnd::ConnectionLost:
            return RequestFailure::ConnectionLost;
        case web::RequestEnd::TimedOut:
            return RequestFailure::TimedOut;
        case web::RequestEnd::TooLarge:
            return RequestFailure::TooLarge;
    }
    // 2xx and 3xx fall through to None. For example, 429 becomes ServerError and so is retried,
    // while 404 becomes Refused.
    if (report.status >= 500 || report.status == 429)
        return RequestFailure::ServerError;
    if (report.status >= 400)
        return RequestFailure::Refused;
    return RequestFailure::None;
}

bool WorthAnotherTry(const web::RequestReport& report) {
    switch (FailureOf(report)) {
        case RequestFailure::CannotConnect:
            // Only a real connection failure is retried: NoAddress and Stopped map to the same
            // failure but are not tried again.
            return report.end == web::RequestEnd::CannotConnect;
        case RequestFailure::ConnectionLost:
        case RequestFailure::TimedOut:
        case RequestFailure::ServerError:
            return true;
        case RequestFailure::None:
        case RequestFailure::Refused:
        case RequestFailure::TooLarge:
            return false;
    }
    return false;
}

std::chrono::milliseconds BackOff(int retry, const web::RequestReport& report) {
    using std::chrono::milliseconds;
    // Capped while still in seconds: converting a far-off wait to milliseconds first could
    // overflow.
    if (const auto asked = web::RetryAfterDelay(report.retryAfter))
        return milliseconds(std::clamp<std::chrono::seconds>(*asked, {}, kMaxBackOff));
    // Retry 0 gives 500 ms and retry 2 gives 2000 ms, each times a jitter of 0.75 to 1.25.
    // Clamping the shift at 16 keeps it defined, and 500·2^16 ms is then capped at 60000 ms.
    const double doubled = double(kFirstBackOff.count()) * double(1LL << std::clamp(retry, 0, 16));
    const double capped = std::min(doubled * Jitter(), double(milliseconds(kMaxBackOff).count()));
    return milliseconds(static_cast<long long>(capped));
}

web::Bytes TryPatiently(int retries, std::stop_token stop, web::RequestReport& report,
                        const std::function<web::Bytes(web::RequestReport&)>& attempt) {
    web::Bytes body = attempt(report);
    for (int retry = 0; retry < retries && WorthAnotherTry(report); ++retry) {
        if (stop.stop_requested() || !SleepUnlessStopped(BackOff(retry, report), stop))
            break;
        // The report is cleared so that fields from the failed try, such as retryAfter, do not
        // carry into the next one.
        report = {};
        body = attempt(report);
    }
    return body;
}

}  // namespace harvest
