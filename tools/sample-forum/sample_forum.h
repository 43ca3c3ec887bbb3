#pragma once

// A small forum on 127.0.0.1 that speaks like the real service: member-ranking pages, member
// panel pages and avatar pictures, generated from the forum name. Tests run it in-process;
// the sample-forum program runs it for the offline demo.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sample_forum {

struct Options {
    int port = 0;                          // 0: any free port
    int membersPerForum = 40;              // 20 to a ranking page
    std::chrono::milliseconds rtt{0};      // delay of every answer; a new connection waits twice
};

// One request as the server received it.
struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::multimap<std::string, std::string> headers;
    std::string body;
};

// A canned answer for one exact target (path and query), sent instead of the generated one.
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
    void Stop();
    int Port() const;
    // "127.0.0.1:PORT", the value for MOSARO_FORUM_HOST.
    std::string HostAndPort() const;

    // Answers `target` with `response` from now on.
    void SetCanned(const std::string& target, const CannedResponse& response);
    void ClearCanned();
    // The requests received since the last call, in order.
    std::vector<ReceivedRequest> TakeRequests();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace sample_forum
