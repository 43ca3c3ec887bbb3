#include "tools/sample-forum/sample_forum.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "tools/sample-forum/avatar_jpeg.h"
#include "tools/sample-forum/connection_stream.h"
#include "tools/sample-forum/forum_pages.h"

namespace sample_forum {
namespace {

// An idle kept-alive connection is closed after this long.
constexpr std::chrono::milliseconds kIdleTimeout{5000};
// Upper bound handed to ParseCount for /test/bytes' n: 1 << 30 bytes.
constexpr long long kMaxFillerBytes = 1LL << 30;
// Size of the stack buffer each filler provider call fills; a body no larger than this is built
// whole instead.
constexpr std::size_t kFillerChunk = 64 * 1024;
// When the avatar cache reaches this many colours, Avatar empties it completely before adding the
// new one.
constexpr std::size_t kAvatarCacheLimit = 65536;
// If-Modified-Since is compared to this exact string, so only a byte-identical date earns a 304.
constexpr const char* kAvatarsModified = "Sat, 01 Jan 2000 00:00:00 GMT";

// The connection whose request this worker thread is answering.
struct Connection {
    // Lets a canned reason phrase and /test/hang's peer-closed check reach this connection's
    // socket.
    ConnectionStream* stream = nullptr;
    int answered = 0;  // requests answered before the current one
    std::string head;  // the current request's head as sent
};
// Set by process_and_close_socket for the length of its loop and read on the same thread by Handle
// and /test/hang; null outside that loop, where Handle uses a local fallback.
thread_local Connection* currentConnection = nullptr;

// A thread for every connection: an idle kept-alive connection or a hanging answer must not
// keep other clients waiting, as they would in a fixed pool.
class ThreadPerConnection final : public httplib::TaskQueue {
  public:
    // Finished workers are joined first so the vector does not fill with dead threads. The done
    // flag is shared because the worker sets it after its task returns and Reap reads it later. If
    // no thread can be made, the task runs here and blocks accepting until that connection ends.
    void enqueue(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        Reap();
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            workers_.push_back({std::thread([task = std::move(task), done] {
                                    task();
                                    *done = true;
                                }),
                                done});
        } catch (const std::system_error&) {
            task();  // no thread to be had: serve this connection on the accepting thread
        }
    }

    // The list is swapped out under the lock and joined outside it, so joining never holds mutex_.
    void shutdown() override {
        std::vector<Worker> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (Worker& worker : workers)
            worker.thread.join();
    }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // Joins only threads whose task has returned, so each join finishes at once; callers hold
    // mutex_.
    void Reap() {
        std::erase_if(workers_, [](Worker& worker) {
            if (!*worker.done)
                return false;
            worker.thread.join();
            return true;
        });
    }

    std::mutex mutex_;
    std::vector<Worker> workers_;
};

// The requests being answered, and the most there were at once.
class OpenCounter {
  public:
    // Example: with now 2 and most 2, Enter gives now 3 and most 3; a later Leave gives now 2
    // while most stays 3.
    void Enter() {
        std::lock_guard lock(mutex_);
        count_.most = std::max(count_.most, ++count_.now);
    }
    void Leave() {
        std::lock_guard lock(mutex_);
        --count_.now;
    }
    OpenRequests Read() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Afterwards most reports the peak reached since this call, starting from the requests open
    // now.
    void ResetMost() {
        std::lock_guard lock(mutex_);
        count_.most = count_.now;
    }

  private:
    mutable std::mutex mutex_;
    OpenRequests count_;
};

// cpp-httplib's own keep-alive loop waits out its timeouts; this one leaves when the server stops.
class ForumServer final : public httplib::Server {
  public:
    ForumServer(const std::atomic<bool>& stopping, OpenCounter& open)
        : stopping_(stopping), open_(open) {}

  private:
    // The loop ends when the server is stopping, the listening socket is closed, no request
    // arrives within kIdleTimeout, or the request fails or closes the connection. StartCapture
    // must come before process_request so that the raw head bytes are recorded.
    bool process_and_close_socket(socket_t sock) override {
        ConnectionStream stream(sock, stopping_);
        Connection connection;
        connection.stream = &stream;
        currentConnection = &connection;
        bool ok = true;
        while (!stopping_ && svr_sock_ != INVALID_SOCKET && stream.WaitForRequest(kIdleTimeout)) {
            stream.StartCapture();
            bool closed = false;
            bool entered = false;
            // Only a request that reaches this callback counts as open. `entered` keeps Leave
            // paired with Enter, so a request rejected before the callback never decrements the
            // counter.
            ok = process_request(stream, false, closed, [&](httplib::Request&) {
                open_.Enter();
                entered = true;
                connection.head = stream.TakeCapture();
                // The capture can run past the headers into the body, so the head is cut just
                // after the first blank line.
                const auto end = connection.head.find("\r\n\r\n");
                if (end != std::string::npos)
                    connection.head.resize(end + 4);
            });
            if (entered)
                open_.Leave();
            // Counts every request processed, failed ones included; Handle reads this as the
            // number of answers before the current one, so the first request sees 0.
            ++connection.answered;
            if (!ok || closed)
                break;
        }
        currentConnection = nullptr;
        return ok;
    }

    const std::atomic<bool>& stopping_;
    OpenCounter& open_;
};

// Sends the headers and half of the body, then makes the server drop the connection.
void CutHalfWay(httplib::Response& response) {
    // A body of 0 or 1 byte has a half of 0 and is sent whole.
    if (response.body.size() < 2)
        return;
    // The body moves into a shared_ptr because the provider outlives this function. Content-Length
    // still announces the full size; for 10 bytes, half is 5, the first call writes bytes 0 to 4,
    // and the call at offset 5 returns false.
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    const std::string type = response.get_header_value("Content-Type");
    response.set_content_provider(body->size(), type,
                                  [body](size_t offset, size_t, httplib::DataSink& sink) {
                                      const std::size_t half = body->size() / 2;
                                      if (offset >= half)
                                          return false;  // cpp-httplib closes the connection
                                      return sink.write(body->data() + offset, half - offset);
                                  });
}

// Returns the header lines in the order sent together with a multimap of them; duplicates are kept
// in both. Parsing starts after the request line and stops at the blank line or at the end of
// `head`. A line with no colon becomes a name with an empty value. Leading spaces and tabs are
// stripped from a value, trailing ones are not.
std::pair<std::vector<std::pair<std::string, std::string>>, std::multimap<std::string, std::string>>
ParseHeaderLines(std::string_view head) {
    std::vector<std::pair<std::string, std::string>> lines;
    std::multimap<std::string, std::string> map;
    std::size_t at = head.find("\r\n");  // skip the request line
    while (at != std::string_view::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, (end == std::string_view::npos ? head.size() : end) - start);
        if (line.empty())
            break;
        const auto colon = line.find(':');
        std::string name{line.substr(0, colon)};
        std::string value;
        if (colon != std::string_view::npos) {
            std::string_view rest = line.substr(colon + 1);
            while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
                rest.remove_prefix(1);
            }
            value = rest;
        }
        lines.emplace_back(name, value);
        map.emplace(std::move(name), std::move(value));
        // When no further CRLF exists, end is npos and the loop stops.
        at = end;
    }
    return {std::move(lines), std::move(map)};
}

// A UTF-8 page whose "charset=utf-8" begins at the 1-based byte `position` (0: nowhere).
std::string Utf8Body(std::size_t position) {
    static constexpr std::string_view kMeta =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    std::string body = "<html><head>";
    if (position > 0) {
        const std::size_t at = kMeta.find("charset=");
        // Worked example for position 100: body is 12 bytes and "charset=" sits at index 52 of
        // kMeta, so pad is 35. The comment is "<!--", 28 dashes and "-->", which is 35 bytes.
        // "charset=" then starts at index 99, the 100th byte. The arithmetic needs pad of at least
        // 7, so position must be 72 or more.
        const std::size_t pad = position - 1 - body.size() - at;  // callers pass 100 or more
        body += "<!--";
        body.append(pad - 7, '-');
        body += "-->";
        body += kMeta;
    }
    // "张三 ü"; the last letter is u with a combining diaeresis.
    body += "</head><body><p>\xE5\xBC\xA0\xE4\xB8\x89 u\xCC\x88</p></body></html>";
    return body;
}

bool SameHeaderName(std::string_view a, std::string_view b) {
    // The four-iterator form also requires equal lengths, so "Content-Type" never matches
    // "Content-Type-X".
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

struct SampleForum::State {
    // stopping and open are declared before server, so they exist before server keeps references
    // to them. faults is copied here so SetFaults can replace it under the mutex.
    explicit State(const Options& o) : options(o), server(stopping, open), faults(o.faults) {}

    void Handle(const httplib::Request& request, httplib::Response& response);
    void Answer(const httplib::Request& request, httplib::Response& response,
                Connection& connection);
    void Route(const httplib::Request& request, httplib::Response& response);
    bool Fail(const std::string& target, httplib::Response& response);
    bool SleepUnlessStopping(std::chrono::milliseconds delay);
    void SetNewCookies(const Faults& now, httplib::Response& response);
    std::string Avatar(std::uint32_t rgb);

    Options options;
    std::atomic<bool> stopping{false};
    OpenCounter open;
    ForumServer server;
    std::thread thread;
    int port = 0;
    std::atomic<std::uint64_t> cookiesSet{0};  // names the new cookies take, in turn

    std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    std::map<std::string, CannedResponse> canned;
    std::vector<ReceivedRequest> requests;
    std::map<std::uint32_t, std::string> avatars;
    Faults faults;
    std::map<std::string, int> answersByTarget;  // for the faults
};

// Answers with a fault while `target` has had fewer answers than the faults ask for.
bool SampleForum::State::Fail(const std::string& target, httplib::Response& response) {
    // The counter endpoint is exempt so tests can poll it while faults are active.
    if (target.starts_with("/test/open-requests"))
        return false;
    Faults now;
    int answered = 0;
    {
        std::lock_guard lock(mutex);
        now = faults;
        if (now.unavailable + now.tooMany == 0)
            return false;
        // The count is per exact target, query included, and it keeps climbing after the faults
        // run out. With unavailable 2 and tooMany 1, answers 0 and 1 are 503, answer 2 is 429, and
        // answer 3 onward is real.
        answered = answersByTarget[target]++;
    }
    if (answered < now.unavailable) {
        response.status = 503;
        response.set_content("<html><body>Service Unavailable</body></html>", "text/html");
        return true;
    }
    if (answered < now.unavailable + now.tooMany) {
        response.status = 429;
        response.set_header("Retry-After", now.retryAfter);
        response.set_content("<html><body>Too Many Requests</body></html>", "text/html");
        return true;
    }
    return false;
}

void SampleForum::State::SetNewCookies(const Faults& now, httplib::Response& response) {
    // A negative cookieBytes gives an empty value.
    const std::string value(static_cast<std::size_t>(std::max(now.cookieBytes, 0)), 'v');
    for (int i = 0; i < now.newCookies; ++i) {
        // The atomic counter is shared by every connection, so names run c0, c1, … and none
        // repeats while this server runs.
        const std::uint64_t name = cookiesSet.fetch_add(1);
        response.headers.emplace("Set-Cookie",
                                 "c" + std::to_string(name) + "=" + value + "; path=/");
    }
}

bool SampleForum::State::SleepUnlessStopping(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // Returns true only when the full delay passed with no stop. Stop sets stopping under this
    // mutex before notifying, so the wakeup cannot be missed.
    return !wake.wait_for(lock, delay, [&] { return stopping.load(); });
}

// A cache hit returns a copy of the stored JPEG.
std::string SampleForum::State::Avatar(std::uint32_t rgb) {
    {
        std::lock_guard lock(mutex);
        if (const auto found = avatars.find(rgb); found != avatars.end())
            return found->second;
    }
    // Encoding happens outside the lock so a slow encode blocks no other request. Two threads may
    // encode the same colour; emplace keeps whichever copy was stored first.
    std::string avatar = EncodeAvatar(rgb, kAvatarSize);
    std::lock_guard lock(mutex);
    if (avatars.size() >= kAvatarCacheLimit)
        avatars.clear();
    avatars.emplace(rgb, avatar);
    return avatar;
}

void SampleForum::State::Handle(const httplib::Request& request, httplib::Response& response) {
    Connection fallback;
    Connection& connection = currentConnection ? *currentConnection : fallback;
    if (options.keepRequests) {
        ReceivedRequest received{request.method,  request.target,     {}, request.body, {},
                                 connection.head, request.remote_port};
        std::tie(received.headerLines, received.headers) = ParseHeaderLines(connection.head);
        std::lock_guard lock(mutex);
        requests.push_back(std::move(received));
    }
    if (options.rtt.count() > 0) {
        // The first request on a connection pays for connection setup as well. With rtt 50 ms it
        // waits 100 ms, and later requests wait 50 ms.
        const auto delay = connection.answered == 0 ? 2 * options.rtt : options.rtt;
        // A stop during the wait leaves the response untouched.
        if (!SleepUnlessStopping(delay))
            return;
    }
    if (!Fail(request.target, response))
        Answer(request, response, connection);
    int cutAnswer = 0;
    Faults now;
    {
        std::lock_guard lock(mutex);
        now = faults;
        cutAnswer = faults.cutAnswer;
    }
    SetNewCookies(now, response);
    // cutAnswer is 1-based: with cutAnswer 2, the second answer on each connection is cut, when
    // answered is 1. Fault answers and cookie headers are cut the same way.
    if (cutAnswer > 0 && connection.answered + 1 == cutAnswer)
        CutHalfWay(response);
}

void SampleForum::State::Answer(const httplib::Request& request, httplib::Response& response,
                                Connection& connection) {
    std::optional<CannedResponse> answer;
    {
        std::lock_guard lock(mutex);
        // Canned answers match the exact target, query included, and are copied so the lock is not
        // held while answering.
        if (const auto found = canned.find(request.target); found != canned.end()) {
            answer = found->second;
        }
    }
    if (!answer) {
        Route(request, response);
        return;
    }
    response.status = answer->status;
    // The reason phrase needs the connection's stream; with the fallback connection it is dropped.
    if (!answer->reason.empty() && connection.stream)
        connection.stream->SetReason(answer->reason);
    bool typed = false;
    for (const auto& [name, value] : answer->headers) {
        // The Content-Type check ignores case, so "content-type" also suppresses the text/html
        // default.
        typed = typed || SameHeaderName(name, "Content-Type");
        response.headers.emplace(name, value);
    }
    response.body = answer->body;
    if (!typed)
        response.set_header("Content-Type", "text/html");
}

void SampleForum::State::Route(const httplib::Request& request, httplib::Response& response) {
    const std::string& target = request.target;
    // Routing uses only the path; handlers read query values from the full target.
    const std::string path = target.substr(0, target.find('?'));
    const std::string self = "http://127.0.0.1:" + std::to_string(port);
    const auto moved = [&](int status, const std::string& location) {
        response.status = status;
        response.set_header("Location", location);
        response.set_content("<html><body>Moved</body></html>", "text/html");
    };

    if (path == "/f/like/furank") {
        const std::string forum = PercentDecode(QueryValue(target, "kw"));
        // No pn is the first page; a pn that is no page number lists nobody.
        const std::string pn = QueryValue(target, "pn");
        // A missing pn means page 1.
        const int page = pn.empty() ? 1 : static_cast<int>(ParseCount(pn, 0, 1'000'000'000));
        response.set_content(RankingPage(forum, page, options.membersPerForum),
                             "text/html; charset=GBK");
    } else if (path == "/i/data/panel") {
        response.set_content(
            PanelPage(QueryValue(target, "un"), "127.0.0.1:" + std::to_string(port)),
            "text/html; charset=GBK");
    } else if (path.size() == 18 && path.starts_with("/avatar/") && path.ends_with(".jpg") &&
               path.find_first_not_of("0123456789abcdefABCDEF", 8) == 14) {
        // Validators that never change, so that a client can revalidate what it keeps.
        const std::string etag = "\"" + path.substr(8, 6) + "\"";
        // The branch admits only 18-byte paths: "/avatar/", exactly six hex digits at offsets 8 to
        // 13, then ".jpg". The ETag keeps the digits' case as sent.
        response.set_header("ETag", etag);
        response.set_header("Last-Modified", kAvatarsModified);
        // Either validator is enough for a bodyless 304.
        if (request.get_header_value("If-None-Match") == etag ||
            request.get_header_value("If-Modified-Since") == kAvatarsModified) {
            response.status = 304;
            return;
        }
        // When avatarBytes is not empty, it is served for every colour. Otherwise the hex is
        // parsed as the colour, so "ff8000" becomes 0xFF8000.
        response.set_content(
            options.avatarBytes.empty()
                ? Avatar(static_cast<std::uint32_t>(std::stoul(path.substr(8, 6), nullptr, 16)))
                : options.avatarBytes,
            "image/jpeg");
    } else if (path == "/test/bytes") {
        const auto count =
            static_cast<std::size_t>(ParseCount(QueryValue(target, "n"), 0, kMaxFillerBytes));
        // Each call fills at most kFillerChunk bytes starting at `offset`, so FillerBytes must
        // give the same bytes for an offset however the body is split.
        const auto provide = [](size_t offset, size_t length, httplib::DataSink& sink) {
            char chunk[kFillerChunk];
            const std::size_t size = std::min(length, kFillerChunk);
            FillerBytes(offset, chunk, size);
            return sink.write(chunk, size);
        };
        if (count <= kFillerChunk) {
            std::string body(count, ' ');
            FillerBytes(0, body.data(), count);
            response.set_content(body, "text/html");
        } else if (QueryValue(target, "chunked") == "1") {
            // The library passes the running offset; done is signalled once count bytes have gone
            // out.
            response.set_chunked_content_provider(
                "text/html", [count, provide](size_t offset, httplib::DataSink& sink) {
                    if (offset >= count) {
                        sink.done();
                        return true;
                    }
                    return provide(offset, count - offset, sink);
                });
        } else {
            // Here the full length is announced up front as Content-Length.
            response.set_content_provider(count, "text/html", provide);
        }
    } else if (path == "/test/cookies") {
        response.headers.emplace("Set-Cookie", "a=1; path=/");
        response.headers.emplace("Set-Cookie", "b=2");
        response.set_content("<html><body>cookies</body></html>", "text/html");
    } else if (path == "/test/moved") {
        // The Location is the bare host with no trailing slash.
        moved(301, self);
    } else if (path == "/test/found") {
        moved(302, "/test/bytes?n=5");
    } else if (path.starts_with("/test/loop")) {
        // Every path beginning /test/loop, including /test/loop itself, redirects to /test/loop,
        // so the chain never ends.
        moved(301, self + "/test/loop");
    } else if (path == "/test/utf8-early") {
        response.set_content(Utf8Body(100), "text/html");
    } else if (path == "/test/utf8-late") {
        response.set_content(Utf8Body(600), "text/html");
    } else if (path == "/test/utf8-header") {
        response.set_content(Utf8Body(0), "text/html; charset=utf-8");
    } else if (path == "/test/drip") {
        const auto count =
            static_cast<std::size_t>(ParseCount(QueryValue(target, "n"), 10, 1 << 20));
        const std::chrono::milliseconds every{ParseCount(QueryValue(target, "ms"), 100, 60'000)};
        response.set_content_provider(
            count, "text/plain", [this, every](size_t offset, size_t, httplib::DataSink& sink) {
                // Each byte is preceded by a sleep; a stop makes the provider return false and
                // abandon the answer.
                if (!SleepUnlessStopping(every))
                    return false;
                // Bytes cycle through the alphabet by offset: offset 27 gives 'b'.
                const char byte = static_cast<char>('a' + offset % 26);
                return sink.write(&byte, 1);
            });
    } else if (path == "/test/open-requests") {
        // This request is already counted, because Enter ran in the process_request callback.
        const OpenRequests count = open.Read();
        response.set_content(std::to_string(count.now) + " " + std::to_string(count.most),
                             "text/plain");
    } else if (path == "/test/hang") {
        // Never answers; gives its thread back once the client has given up.
        ConnectionStream* stream = currentConnection ? currentConnection->stream : nullptr;
        // Polls every 20 ms. Without a stream, as with the fallback connection, only a stop ends
        // the wait. The response is left untouched.
        while (SleepUnlessStopping(std::chrono::milliseconds(20))) {
            if (stream && stream->PeerClosed())
                break;
        }
    } else {
        response.status = 404;
        response.set_content("<html><body>Not Found</body></html>", "text/html");
    }
}

SampleForum::SampleForum(const Options& options) : state_(std::make_unique<State>(options)) {}

SampleForum::~SampleForum() {
    // Stop joins the server thread before State is destroyed, because that thread and the handlers
    // hold references into State.
    Stop();
}

int SampleForum::Start() {
    State& s = *state_;
    // A second Start while the server is running returns the current port without rebinding.
    if (s.thread.joinable())
        return s.port;
    s.stopping = false;
    s.server.new_task_queue = [] { return new ThreadPerConnection; };
    const auto handler = [&s](const httplib::Request& request, httplib::Response& response) {
        s.Handle(request, response);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.set_payload_max_length(64 * 1024 * 1024);
    s.server.set_tcp_nodelay(true);
    s.server.set_keep_alive_max_count(1000000);  // only announced: our own loop keeps connections
    // Port 0 asks bind_to_any_port for a free port and stores what it returns. A fixed port uses
    // bind_to_port's result and stores the requested port only after binding succeeds.
    const bool bound = s.options.port == 0 ? (s.port = s.server.bind_to_any_port("127.0.0.1")) > 0
                                           : s.server.bind_to_port("127.0.0.1", s.options.port);
    if (!bound)
        return s.port = 0;
    if (s.options.port != 0)
        s.port = s.options.port;
    // The thread captures State by reference, which is sound because Stop, also called from the
    // destructor, joins it.
    s.thread = std::thread([&s] { s.server.listen_after_bind(); });
    // A stop issued before the accept loop runs would be lost.
    for (int i = 0; i < 2000 && !s.server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s.port;
}

void SampleForum::Stop() {
    State& s = *state_;
    if (!s.thread.joinable())
        return;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    s.server.stop();
    s.thread.join();
}

int SampleForum::Port() const {
    return state_->port;
}

std::string SampleForum::HostAndPort() const {
    return "127.0.0.1:" + std::to_string(Port());
}

void SampleForum::SetCanned(const std::string& target, const CannedResponse& response) {
    std::lock_guard lock(state_->mutex);
    // Replaces any answer already set for the same exact target.
    state_->canned[target] = response;
}

void SampleForum::ClearCanned() {
    std::lock_guard lock(state_->mutex);
    state_->canned.clear();
}

std::vector<ReceivedRequest> SampleForum::TakeRequests() {
    std::lock_guard lock(state_->mutex);
    // Leaves an empty log, so the next call returns only requests received after this one.
    return std::exchange(state_->requests, {});
}

void SampleForum::SetFaults(const Faults& faults) {
    std::lock_guard lock(state_->mutex);
    state_->faults = faults;
    // Clearing the per-target counts restarts every target's fault sequence from its first answer.
    state_->answersByTarget.clear();
}

OpenRequests SampleForum::CountOpenRequests() const {
    return state_->open.Read();
}

void SampleForum::ResetMostOpenRequests() {
    state_->open.ResetMost();
}

}  // namespace sample_forum
