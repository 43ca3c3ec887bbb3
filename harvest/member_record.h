#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "web/text.h"

namespace harvest {

// Why a request brought nothing usable.
enum class RequestFailure {
    None,
    CannotConnect,   // refused, unreachable, name not resolved
    ConnectionLost,  // reset or cut short after the answer began
    TimedOut,        // no answer, or the answer stalled
    ServerError,     // answered 5xx or 429
    Refused,         // answered another 4xx
    TooLarge,        // the body passed the size cap
};

// Whether the failure is a lack of an answer (no connection, cut short, time-out, a server
// error), as opposed to an answer that refused or a body we would not take.
inline bool IsLackOfAnswer(RequestFailure failure) {
    return failure == RequestFailure::CannotConnect || failure == RequestFailure::ConnectionLost ||
           failure == RequestFailure::TimedOut || failure == RequestFailure::ServerError;
}

// What became of one member's avatar.
enum class AvatarOutcome {
    Drawn,           // registered; its id is in the list
    NoAvatar,        // the member's panel named no avatar
    DownloadFailed,  // the panel or the avatar could not be fetched
    NotAPicture,     // the bytes are no picture we read
    TooLarge,        // refused by the picture limits or the memory budget (see budgetHeld)
};

// One member of a completed run, in member order.
struct MemberRecord {
    web::Text name;           // as the forum wrote it (percent-coded GBK)
    web::Text avatarAddress;  // empty when the panel named none
    AvatarOutcome outcome = AvatarOutcome::NoAvatar;
    int id = 0;               // the registered image, 0 unless Drawn
    bool budgetHeld = false;  // TooLarge only: it fitted the memory budget, others' avatars held it
    bool fromCache = false;   // with a failure: a stale copy, drawn as the server gave no answer
    long httpStatus = 0;      // of the last request made for this member, 0 when none answered
    std::uint64_t bytes = 0;  // the avatar's size as downloaded or read from the cache
    RequestFailure failure = RequestFailure::None;
    web::Text failedAddress;    // the request that failed, when one did
    std::string failureReason;  // the transport's own words, for messages
};

// A ranking page that could not be read.
struct PageFailure {
    web::Text address;
    RequestFailure failure = RequestFailure::None;
    std::string failureReason;
};

}  // namespace harvest
