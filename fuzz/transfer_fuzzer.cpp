// Canned server answers through the real transfer path, one after another on one thread, as a
// forum and its avatar hosts could send them: state one answer leaves in libcurl or in the
// thread's connection cache must not harm the next transfer. Besides running clean under the
// sanitizers, each fetch returns and what it gives keeps the promises below.
//
// The input: a first line naming up to four fetches in order (P a page, F a form post, N a page
// without automatic redirects, A an avatar; empty means "PA"), then up to four answers, each
// ended by a line "====". Every connection libcurl opens, whatever address it was for, reaches
// a loopback listener that sends it the next answer and ends the stream; once the answers are
// used up, connections are closed at once.
//
// The listener has a thread of its own: libcurl 7.88 connects a socket handed to it by
// CURLOPT_OPENSOCKETFUNCTION even when told it is connected already, so a socket pair cannot
// stand in for the server.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fuzz/require.h"
#include "web/curl_session.h"
#include "web/http_request.h"

namespace {

constexpr std::size_t kMaxFetches = 4;
constexpr std::size_t kMaxAnswers = 4;
constexpr std::string_view kAnswerEnd = "\n====\n";
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;

class CannedServer {
  public:
    CannedServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        REQUIRE(listener_ >= 0 &&
                ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                ::listen(listener_, 16) == 0 &&
                ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        port_ = ntohs(address.sin_port);
        std::thread([this] { Serve(); }).detach();  // lives as long as the process
    }

    int Port() const { return port_; }

    void Load(std::vector<std::string> answers) {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
        next_ = 0;
    }

    // Ends the connections served so far; the client may still hold them in its cache.
    void CloseServed() {
        std::lock_guard lock(mutex_);
        for (const int fd : served_)
            ::close(fd);
        served_.clear();
    }

  private:
    void Serve() {
        while (true) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // A client that stops reading cannot hold the listener up for long.
            const timeval aSecond{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &aSecond, sizeof aSecond);
            std::lock_guard lock(mutex_);
            if (next_ == answers_.size()) {
                ::close(fd);
                continue;
            }
            // The request is left unread: closing a socket with unread bytes would send a
            // reset that can overtake the answer, so the socket stays open until CloseServed.
            const std::string& answer = answers_[next_++];
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n =
                    ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(fd, SHUT_WR);
            served_.push_back(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> answers_;
    std::size_t next_ = 0;
    std::vector<int> served_;
};

CannedServer* server = nullptr;

void ReachTheCannedServer(void* handle) {
    CURL* easy = static_cast<CURL*>(handle);
    // Every host and port leads to the listener, and no name is ever looked up.
    static curl_slist* const anyHost =
        curl_slist_append(nullptr, ("::127.0.0.1:" + std::to_string(server->Port())).c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, anyHost);
    // A TLS handshake with canned bytes only fails slowly: https ends at once instead.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http");
}

void Fetch(char kind, std::size_t answerBytes) {
    static const web::Text kUrl = "http://forum.invalid/ranking.php?page=1";
    if (kind == 'A') {
        // Without a content coding, what arrives is no more than what was sent.
        REQUIRE(web::ReadWholeUrl(kUrl + "&avatar").size() <= answerBytes);
        return;
    }
    web::Text cookies = "sid=1";
    web::Text received;
    web::Text headers;
    web::Text location;
    web::Text raw;
    web::HttpRequestArgs args;
    args.method = kind == 'F' ? 1 : 0;
    args.postText = "user=a&page=2";
    args.sendCookies = &cookies;
    args.receivedCookies = &received;
    args.extraHeaders = &headers;
    args.location = &location;
    args.noAutoRedirect = kind == 'N';
    args.rawHeaders = &raw;
    const web::Bytes body = web::HttpRequest(kUrl, args);
    // The raw headers are the last answer's, from its status line on.
    REQUIRE(raw.empty() || raw.starts_with("HTTP/"));
    REQUIRE(body.empty() || !raw.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    server = new CannedServer;
    web::SetTransferHookForFuzzing(ReachTheCannedServer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    std::string_view kinds = input.substr(0, lineEnd);
    input.remove_prefix(lineEnd == std::string_view::npos ? input.size() : lineEnd + 1);
    if (kinds.empty())
        kinds = "PA";

    std::vector<std::string> answers;
    std::size_t answerBytes = 0;
    while (!input.empty() && answers.size() < kMaxAnswers) {
        const std::size_t end = input.find(kAnswerEnd);
        const std::string_view answer = input.substr(0, std::min(end, kMaxAnswerBytes));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + kAnswerEnd.size());
        answers.emplace_back(answer);
        answerBytes += answer.size();
    }
    server->Load(std::move(answers));

    for (std::size_t i = 0; i < kinds.size() && i < kMaxFetches; ++i) {
        Fetch(kinds[i], answerBytes);
        server->CloseServed();
    }
    return 0;
}
