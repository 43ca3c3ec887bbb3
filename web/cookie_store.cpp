#include "web/cookie_store.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <unordered_map>

#include "web/cookie_limits.h"
#include "web/text.h"

namespace web {
namespace {

// Longer names are not tracked; such cookies count as old as their place in the store says.
constexpr std::size_t kMaxTrackedName = 256;

struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct Store {
    // libcurl's locks for the share. Recursive, so that one bounding pass can hold the cookie
    // lock across the several calls into libcurl that take it again: no transfer adds a cookie
    // between the listing and the putting back.
    std::array<std::recursive_mutex, CURL_LOCK_DATA_LAST> locks;
    CURLSH* share = nullptr;
    // When each cookie name was last set, by a count that grows with every one set; guarded by
    // the cookie lock. libcurl keeps a replaced cookie in its old place, so its place alone
    // would make a cookie a server sets on every answer look old.
    std::unordered_map<std::string, std::uint64_t> setAt;
    std::uint64_t sets = 0;
};

Store& TheStore() {
    static Store* const store = [] {
        auto* made = new Store;  // never freed: transfers on any thread may use it to the end
        made->share = curl_share_init();
        if (made->share == nullptr)
            return made;
        curl_share_setopt(made->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(made->share, CURLSHOPT_USERDATA, made);
        curl_share_setopt(
            made->share, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                static_cast<Store*>(user)->locks[data].lock();
            });
        curl_share_setopt(
            made->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
                static_cast<Store*>(user)->locks[data].unlock();
            });
        return made;
    }();
    return *store;
}

// The store's cookies, newest first.
std::vector<KeptCookie> ListNewestFirst(CURL* easy, const Store& store) {
    curl_slist* listed = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &listed) != CURLE_OK)
        return {};
    const std::unique_ptr<curl_slist, ListFree> owner(listed);
    std::vector<KeptCookie> cookies;
    std::vector<std::uint64_t> setAt;
    for (const curl_slist* item = listed; item != nullptr; item = item->next) {
        if (auto cookie = ReadCookieLine(item->data)) {
            cookie->line = item->data;
            const auto found = store.setAt.find(cookie->name);
            setAt.push_back(found == store.setAt.end() ? 0 : found->second);
            cookies.push_back(std::move(*cookie));
        }
    }
    // Last set first; among equals, later in the store first (libcurl appends new cookies).
    std::vector<std::size_t> order(cookies.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return setAt[a] != setAt[b] ? setAt[a] > setAt[b] : a > b;
    });
    std::vector<KeptCookie> sorted;
    sorted.reserve(cookies.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(cookies[i]));
    return sorted;
}

// A handle of this thread's on the store, for listing and changing it, made once: a handle
// that has made a transfer will not do, as libcurl 7.88 silently drops the cookies put back
// through it, and a new handle for every pass costs more than the pass.
CURL* EasyOnStore(const Store& store) {
    if (store.share == nullptr)
        return nullptr;
    thread_local const EasyHandle easy = [&store] {
        EasyHandle made(curl_easy_init());
        if (made)
            curl_easy_setopt(made.get(), CURLOPT_SHARE, store.share);
        return made;
    }();
    return easy.get();
}

}  // namespace

void* CookieShare() {
    return TheStore().share;
}

std::string SetCookieName(std::string_view headerLine) {
    static constexpr std::string_view kSetCookie = "set-cookie:";
    if (headerLine.size() < kSetCookie.size() ||
        ToLowerAscii(headerLine.substr(0, kSetCookie.size())) != kSetCookie)
        return {};
    std::string_view pair = headerLine.substr(kSetCookie.size());
    pair = pair.substr(0, std::min(pair.find('='), pair.find(';')));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!pair.empty() && blank(pair.front()))
        pair.remove_prefix(1);
    while (!pair.empty() && blank(pair.back()))
        pair.remove_suffix(1);
    return std::string(pair);
}

void KeepCookieStoreBounded(const std::vector<std::string>& setNames) {
    Store& store = TheStore();
    CURL* const easy = EasyOnStore(store);
    if (easy == nullptr)
        return;
    const std::lock_guard hold(store.locks[CURL_LOCK_DATA_COOKIE]);
    for (const std::string& name : setNames) {
        if (!name.empty() && name.size() <= kMaxTrackedName)
            store.setAt[name] = ++store.sets;
    }
    std::vector<KeptCookie> cookies = ListNewestFirst(easy, store);
    const std::vector<bool> keep = CookiesToKeep(cookies);
    const bool dropsSome = std::find(keep.begin(), keep.end(), false) != keep.end();
    if (dropsSome) {
        // libcurl removes no single cookie: the store is emptied and the kept ones put back,
        // oldest first, so that its order stays the order of age.
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        for (std::size_t i = cookies.size(); i-- > 0;) {
            if (keep[i])
                curl_easy_setopt(easy, CURLOPT_COOKIELIST, cookies[i].line.c_str());
        }
    }
    // The names tracked stay those of cookies in the store.
    if (dropsSome || store.setAt.size() > 2 * kMaxCookies) {
        std::unordered_map<std::string, std::uint64_t> tracked;
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (!keep[i])
                continue;
            if (const auto found = store.setAt.find(cookies[i].name); found != store.setAt.end())
                tracked.insert(*found);
        }
        store.setAt = std::move(tracked);
    }
}

void ClearCookieStore() {
    Store& store = TheStore();
    if (CURL* const easy = EasyOnStore(store)) {
        const std::lock_guard hold(store.locks[CURL_LOCK_DATA_COOKIE]);
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        store.setAt.clear();
    }
}

std::vector<std::string> ListCookieStore() {
    std::vector<std::string> lines;
    CURL* const easy = EasyOnStore(TheStore());
    curl_slist* listed = nullptr;
    if (easy && curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &listed) == CURLE_OK) {
        const std::unique_ptr<curl_slist, ListFree> owner(listed);
        for (const curl_slist* item = listed; item != nullptr; item = item->next)
            lines.emplace_back(item->data);
    }
    return lines;
}

}  // namespace web
