#pragma once

// The process's one cookie store, shared by every thread's transfers as the browser platform
// shares its own, and held within the limits of cookie_limits.h. Internal to web/.

#include <string>
#include <string_view>
#include <vector>

namespace web {

// The libcurl share handle (a CURLSH*) that holds the store, or null when libcurl could not
// make one. Lives until the process ends.
void* CookieShare();

// The cookie name of a "Set-Cookie:" header line (any case), else empty.
std::string SetCookieName(std::string_view headerLine);

// After a transfer received cookies of `setNames`, in the order they came: those count as the
// newest, and the store drops its oldest cookies past the limits.
void KeepCookieStoreBounded(const std::vector<std::string>& setNames);

// Empties the store.
void ClearCookieStore();

// The store's cookies, one cookie-file line each, in the store's order.
std::vector<std::string> ListCookieStore();

}  // namespace web
