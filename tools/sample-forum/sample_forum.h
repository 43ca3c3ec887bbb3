#pragma once

// A small forum on 127.0.0.1 that speaks like the real service: member-ranking pages, member
// panel pages and avatar pictures, generated from the forum name. Tests run it in-process;
// the sample-forum program runs it for the offline demo.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sample_forum {

// Failures the forum puts in the way of its clients, as a flaky service would.
struct Faults {
    int unavailable = 0;  // every target answers 503 this many times before its real answer
    int tooMany = 0;      // then 429 this many times, with the Retry-After below
    std::string retryAfter = "1";
    int cutAnswer = 0;    // each connection is closed half-way through the body of its
                          // answer number cutAnswer (0: never), as a dropped link would
    int newCookies = 0;   // every answer sets this many cookies of names never set before
    int cookieBytes = 8;  // the length of each such cookie's value
};

struct Options {
    int port = 0;                      // 0: any free port
    int membersPerForum = 40;          // 20 to a ranking page
    std::chrono::milliseconds rtt{0};  // delay of every answer; a new connection waits twice
    bool keepRequests = true;          // log requests for TakeRequests
    std::string avatarBytes{};         // every avatar's body when not empty, as served
    Faults faults{};
};

// Requests being answered: from a request's arrival to the end of its answer.
struct OpenRequests {
    int now = 0;
    int most = 0;  // the most at any moment since the count was last reset
};

// One request as the server received it.
struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headerLines;  // in the order sent
    std::string head;    // the request line and header lines exactly as sent, up to the blank line
    int remotePort = 0;  // the client's port: equal for requests on one connection
};

// A generated member: the name as a ranking page carries it, and the colour of its avatar.
struct Member {
    std::string name;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// The members of `forumGbk` (the forum name as GBK bytes), in ranking order. Plain ASCII names
// and percent-encoded GBK names ("%D5%C5%C8%FD7") alternate; every name is unique in its forum.
std::vector<Member> Members(const std::string& forumGbk, int count);

// The avatar of a member is a 110 x 110 portrait whose shirt, even over the middle of the
// picture, has the member's colour (decoders may be off by a few levels per channel there);
// mostly a baseline JPEG, else PNG, GIF or BMP (avatar_face.h). Avatars carry an ETag and a
// Last-Modified date and answer 304 to a request that names either.
inline constexpr int kAvatarSize = 110;

// Routes besides the ranking pages, the panels and /avatar/RRGGBB.jpg:
//   /test/bytes?n=N        N bytes of text/html (at most 64 MiB)
//   /test/cookies          Set-Cookie: a=1; path=/ and Set-Cookie: b=2
//   /test/moved            301 Moved Permanently to the bare host "http://127.0.0.1:PORT"
//   /test/found            302 Found to /test/bytes?n=5
//   /test/loop...          301 Moved Permanently to /test/loop, without end
//   /test/utf8-early       UTF-8 body announcing charset=utf-8 before byte 500
//   /test/utf8-late        UTF-8 body announcing charset=utf-8 only at byte 600
//   /test/utf8-header      UTF-8 body, charset=utf-8 in the Content-Type header
//   /test/drip?n=N&ms=M    N bytes, one every M milliseconds
//   /test/hang             accepts the request and never answers (until the server stops)
//   /test/open-requests    "NOW MOST": the count of open requests, this one included
// Any other target answers 404.

// A canned answer for one exact target (path and query), sent instead of the generated one.
// A Content-Type header is added when `headers` names none.
struct CannedResponse {
    int status = 200;
    std::string reason;  // the status line's text; empty: the usual one
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class SampleForum {
  public:
    explicit SampleForum(const Options& options = {});
    ~SampleForum();  // stops the server
    SampleForum(const SampleForum&) = delete;
    SampleForum& operator=(const SampleForum&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own. Gives the port, or 0 on failure.
    int Start();
    // Closes every connection and returns promptly, even while answers hang or drip.
    void Stop();
    int Port() const;
    // "127.0.0.1:PORT", the value for MOSARO_FORUM_HOST.
    std::string HostAndPort() const;

    // Answers `target` with `response` from now on.
    void SetCanned(const std::string& target, const CannedResponse& response);
    void ClearCanned();
    // The requests received since the last call, in order.
    std::vector<ReceivedRequest> TakeRequests();

    // Puts `faults` in the way from now on, each target's count starting over.
    void SetFaults(const Faults& faults);
    OpenRequests CountOpenRequests() const;
    // Starts `most` over from the requests open now.
    void ResetMostOpenRequests();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sample_forum
