#include "web/curl_session.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "web/cookie_limits.h"
#include "web/cookie_store.h"
#include "web/response_headers.h"

namespace web {
namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListFree>;

// The calling thread's multi handle. It keeps the connection cache, so a connection opened by
// one request serves the next one to the same host. Each transfer gets an easy handle of its
// own: with one handle reset and reused, two crafted answers in a row made libcurl 7.88 read
// freed memory.
CURLM* ThreadMulti() {
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_local const MultiHandle multi(curl_multi_init());
    return multi.get();
}

TransferHook transferHook = nullptr;

// What the callbacks collect during one transfer.
struct Collector {
    TransferResult result;
    bool responded = false;
    bool tooLarge = false;
    std::size_t maxBodyBytes = kMaxBodyBytes;
    bool connected = false;
    std::size_t delivered = 0;            // bytes seen so far, for the stall watch
    std::vector<std::string> cookiesSet;  // names of the cookies the answers set, in order
    char error[CURL_ERROR_SIZE] = {};
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    const std::size_t length = size * count;
    collector.delivered += length;
    // Each response of a redirect chain, and any interim one, starts over.
    const std::string_view line(data, length);
    if (AddHeaderLine(collector.result.rawHeaders, line)) {
        collector.result.body.clear();
        collector.responded = true;
    }
    if (collector.cookiesSet.size() < kMaxCookies) {
        if (std::string name = SetCookieName(line); !name.empty())
            collector.cookiesSet.push_back(std::move(name));
    }
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& collector = *static_cast<Collector*>(user);
    const std::size_t length = size * count;
    collector.delivered += length;
    Bytes& body = collector.result.body;
    if (length > collector.maxBodyBytes - body.size()) {
        collector.tooLarge = true;
        return 0;  // makes libcurl abandon the transfer
    }
    body.insert(body.end(), data, data + length);
    return length;
}

int OnConnected(void* user, char*, char*, int, int) {
    static_cast<Collector*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
}

HeaderList BuildHeaderList(const TransferRequest& request) {
    curl_slist* list = nullptr;
    const auto append = [&list](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str()))
            list = grown;
    };
    for (const std::string& line : request.headerLines)
        append(line);
    append("Expect:");  // the browser platform never sends 100-continue
    return HeaderList(list);
}

void Configure(CURL* easy, const TransferRequest& request, curl_slist* headers,
               Collector& collector) {
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // An empty proxy string also keeps the proxy environment variables out.
    const std::string proxy = request.proxy ? "http://" + *request.proxy : std::string();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());  // libcurl copies the string
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::chrono::milliseconds(kConnectTimeout).count()));
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.post) {
        static const Bytes kEmpty;
        const Bytes& body = request.postBody ? *request.postBody : kEmpty;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());  // lives until the call returns
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, collector.error);
    if (request.keepCookies) {
        if (auto* share = static_cast<CURLSH*>(CookieShare())) {
            curl_easy_setopt(easy, CURLOPT_SHARE, share);
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the engine on, reading no file
        }
    }
}

bool IsNoAnswer(CURLcode code) {
    return code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
}

// How the transfer ended, from its outcome and libcurl's code.
RequestEnd EndOf(TransferOutcome outcome, CURLcode code, bool stalled) {
    switch (outcome) {
        case TransferOutcome::kComplete:
            return RequestEnd::Answered;
        case TransferOutcome::kStopped:
            return RequestEnd::Stopped;
        case TransferOutcome::kTooLarge:
            return RequestEnd::TooLarge;
        case TransferOutcome::kNoResponse:
        case TransferOutcome::kBrokenResponse:
            break;
    }
    if (stalled || code == CURLE_OPERATION_TIMEDOUT)
        return RequestEnd::TimedOut;
    if (outcome == TransferOutcome::kNoResponse)
        return IsNoAnswer(code) ? RequestEnd::ConnectionLost : RequestEnd::CannotConnect;
    // A redirect past the limit or to a scheme we do not speak: the last answer stands.
    if (code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_UNSUPPORTED_PROTOCOL)
        return RequestEnd::Answered;
    return RequestEnd::ConnectionLost;
}

}  // namespace

void SetTransferHookForFuzzing(TransferHook hook) {
    transferHook = hook;
}

TransferResult RunTransfer(const TransferRequest& request, std::stop_token stop) {
    Collector collector;
    collector.maxBodyBytes = request.maxBodyBytes;
    CURLM* multi = ThreadMulti();
    const EasyHandle handle(multi ? curl_easy_init() : nullptr);
    if (!handle || stop.stop_requested()) {
        collector.result.outcome =
            handle ? TransferOutcome::kStopped : TransferOutcome::kNoResponse;
        collector.result.end = handle ? RequestEnd::Stopped : RequestEnd::CannotConnect;
        return std::move(collector.result);
    }
    CURL* easy = handle.get();
    const HeaderList headers = BuildHeaderList(request);
    Configure(easy, request, headers.get(), collector);
    if (transferHook)
        transferHook(easy);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return std::move(collector.result);

    bool stopped = false;
    bool stalled = false;
    {
        // A stop wakes the poll below at once; the progress callback alone runs only about once
        // a second on an idle connection.
        const std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        auto lastActivity = std::chrono::steady_clock::now();
        std::size_t seen = 0;
        int running = 1;
        while (true) {
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (collector.delivered != seen || !collector.connected) {
                seen = collector.delivered;
                lastActivity = now;  // before the connection stands, the connect timeout rules
            } else if (now - lastActivity >= kStallTimeout) {
                stalled = true;
                break;
            }
            if (curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                break;
        }
    }
    CURLcode code = CURLE_RECV_ERROR;
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            code = message->data.result;
        }
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &collector.result.redirects);
    curl_multi_remove_handle(multi, easy);  // an unfinished connection is closed, not kept
    if (request.keepCookies && !collector.cookiesSet.empty())
        KeepCookieStoreBounded(collector.cookiesSet);

    TransferResult& result = collector.result;
    if (stopped) {
        result.outcome = TransferOutcome::kStopped;
    } else if (collector.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = TransferOutcome::kTooLarge;
    } else if (!collector.responded) {
        result.outcome = TransferOutcome::kNoResponse;
    } else if (code == CURLE_OK && !stalled) {
        result.outcome = TransferOutcome::kComplete;
    } else {
        // Includes a redirect chain past its limit or to a scheme we do not speak: libcurl has
        // read the last answer's headers and dropped its body.
        result.outcome = TransferOutcome::kBrokenResponse;
    }
    result.end = EndOf(result.outcome, code, stalled);
    result.status = collector.responded ? status : 0;
    if (result.end != RequestEnd::Answered) {
        result.reason = collector.error[0] != '\0' ? collector.error
                        : stalled                  ? "the answer stalled"
                                                   : curl_easy_strerror(code);
    }
    return std::move(result);
}

}  // namespace web
