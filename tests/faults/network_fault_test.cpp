// What HttpRequest and ReadWholeUrl give, and how soon, when the server misbehaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "tests/faults/raw_server.h"
#include "tests/faults/timing.h"
#include "web/curl_session.h"
#include "web/http_request.h"

namespace faults {
namespace {

using namespace std::chrono_literals;

std::string Text(const web::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A status line with the usual reason, "Connection: close", `lines`, the blank line.
std::string Head(int status, const std::string& lines) {
    const char* reason = status == 200 ? "OK" : status == 301 ? "Moved Permanently" : "Found";
    return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nConnection: close\r\n" +
           lines + "\r\n";
}

// The two ways the program downloads: pages and avatars.
struct Fetch {
    const char* name;
    std::function<web::Bytes(const std::string& url, std::stop_token stop)> call;
};

void PrintTo(const Fetch& fetch, std::ostream* out) {
    *out << fetch.name;
}

const Fetch kFetches[] = {
    {"HttpRequest",
     [](const std::string& url, std::stop_token stop) { return web::HttpRequest(url, {}, stop); }},
    {"ReadWholeUrl",
     [](const std::string& url, std::stop_token stop) { return web::ReadWholeUrl(url, stop); }},
};

// Starts the fetch on its own thread, waits until the server holds the request, asks for a stop
// and gives how long the fetch took to return after that.
Clock::duration StopWhileServed(const Fetch& fetch, RawServer& server, web::Bytes& got,
                                std::chrono::milliseconds served = 50ms) {
    std::stop_source stop;
    std::atomic<bool> returned{false};
    Clock::time_point returnedAt;
    std::jthread caller([&] {
        got = fetch.call(server.Url() + "/", stop.get_token());
        returnedAt = Clock::now();
        returned = true;
    });
    while (server.Accepted() == 0 && !returned)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(served);
    const auto stopAt = Clock::now();
    stop.request_stop();
    caller.join();
    return returnedAt - stopAt;
}

class StopTest : public ::testing::TestWithParam<Fetch> {};

TEST_P(StopTest, AStopEndsARequestTheServerNeverAnswers) {
    RawServer server([](RawConnection& connection, const std::string&) { connection.Pause(-1); });
    web::Bytes got{'x'};
    const auto elapsed = StopWhileServed(GetParam(), server, got);
    PrintTime(std::string(GetParam().name) + " stop while unanswered", elapsed);
    EXPECT_LT(elapsed, 1s);
    EXPECT_TRUE(got.empty());
}

TEST_P(StopTest, AStopEndsABodyDrippingAByteASecond) {
    RawServer server([](RawConnection& connection, const std::string&) {
        connection.Send(Head(200, "Content-Length: 100\r\n"));
        while (connection.Send("x") && connection.Pause(1000)) {
        }
    });
    web::Bytes got{'x'};
    const auto elapsed = StopWhileServed(GetParam(), server, got, 1200ms);
    PrintTime(std::string(GetParam().name) + " stop while dripping", elapsed);
    EXPECT_LT(elapsed, 1s);
    EXPECT_TRUE(got.empty());
}

TEST_P(StopTest, AStopEndsAnEndlessChunkedBody) {
    RawServer server([](RawConnection& connection, const std::string&) {
        connection.Send(Head(200, "Transfer-Encoding: chunked\r\n"));
        const std::string chunk = "400\r\n" + std::string(0x400, 'x') + "\r\n";
        while (connection.Send(chunk)) {
        }
    });
    web::Bytes got{'x'};
    const auto elapsed = StopWhileServed(GetParam(), server, got, 100ms);
    PrintTime(std::string(GetParam().name) + " stop during endless chunks", elapsed);
    EXPECT_LT(elapsed, 1s);
    EXPECT_TRUE(got.empty());
}

// Without a stop, a server that never answers costs the stall limit and no more. Half a minute
// is too long for every run of the suite:
//   fault_tests --gtest_also_run_disabled_tests --gtest_filter='*StallLimit*'
TEST_P(StopTest, DISABLED_AnUnansweredRequestEndsAtTheStallLimit) {
    RawServer server([](RawConnection& connection, const std::string&) { connection.Pause(-1); });
    web::Bytes got{'x'};
    const auto elapsed = Timed([&] { got = GetParam().call(server.Url() + "/", {}); });
    PrintTime(std::string(GetParam().name) + " unanswered, no stop", elapsed);
    EXPECT_TRUE(got.empty());
    EXPECT_GE(elapsed, web::kStallTimeout);
    EXPECT_LT(elapsed, web::kStallTimeout + 5s);
}

INSTANTIATE_TEST_SUITE_P(Faults, StopTest, ::testing::ValuesIn(kFetches),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that goes wrong on its own, with no stop: what each fetch gives and how long it takes.
struct ReplyCase {
    const char* label;
    RawServer::Behaviour reply;
    std::string body;  // what both fetches give
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.label;
}

const std::string kHalf(500, 'x');

const ReplyCase kReplies[] = {
    // After a failure what arrived is kept, for the decoder to refuse.
    {"TruncatedBody",
     [](RawConnection& c, const std::string&) {
         c.Send(Head(200, "Content-Length: 1000\r\n") + kHalf);
     },
     kHalf},
    {"DripsAByteASecond",
     [](RawConnection& c, const std::string&) {
         c.Send(Head(200, "Content-Length: 2\r\n") + "o");
         c.Pause(1000);
         c.Send("k");
     },
     "ok"},
    {"NotHttp",
     [](RawConnection& c, const std::string&) {
         c.Send("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\nProtocol mismatch.\n");
     },
     ""},
    {"BinaryGarbage",
     [](RawConnection& c, const std::string&) {
         c.Send(std::string("\0\xff\x89PNG\r\n\x1a\n", 10));
     },
     ""},
    {"StatusLineOnly", [](RawConnection& c, const std::string&) { c.Send("HTTP/1.1 200 OK"); }, ""},
};

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, GivesWhatArrivedAndReturns) {
    RawServer server(GetParam().reply);
    for (const Fetch& fetch : kFetches) {
        web::Bytes got;
        const auto elapsed = Timed([&] { got = fetch.call(server.Url() + "/", {}); });
        PrintTime(std::string(GetParam().label) + " " + fetch.name, elapsed);
        EXPECT_EQ(Text(got), GetParam().body) << fetch.name;
        EXPECT_LT(elapsed, 5s) << fetch.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplyTest, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.label); });

// A reset can overtake data the client has not read yet, so only an upper bound holds.
TEST(NetworkFaultTest, AResetInTheMiddleOfTheBodyGivesAtMostWhatWasSent) {
    RawServer server([](RawConnection& c, const std::string&) {
        c.Send(Head(200, "Content-Length: 1000\r\n") + kHalf);
        c.Pause(50);
        c.Reset();
    });
    for (const Fetch& fetch : kFetches) {
        web::Bytes got;
        const auto elapsed = Timed([&] { got = fetch.call(server.Url() + "/", {}); });
        PrintTime(std::string("reset mid-body ") + fetch.name, elapsed);
        EXPECT_LE(got.size(), kHalf.size()) << fetch.name;
        EXPECT_EQ(Text(got), kHalf.substr(0, got.size())) << fetch.name;
        EXPECT_LT(elapsed, 1s) << fetch.name;
    }
}

TEST(NetworkFaultTest, UnansweredCallerVariablesStayAsTheyWere) {
    RawServer server([](RawConnection& c, const std::string&) { c.Send("garbage\r\n\r\n"); });
    web::Text location = "kept", cookies = "a=1", raw = "raw";
    web::HttpRequestArgs args;
    args.location = &location;
    args.sendCookies = &cookies;
    args.rawHeaders = &raw;
    EXPECT_TRUE(web::HttpRequest(server.Url() + "/", args).empty());
    EXPECT_EQ(location, "kept");
    EXPECT_EQ(cookies, "a=1");
    EXPECT_EQ(raw, "raw");
}

// Every answer moves to a new address, so no loop detection can help: only the redirect limit.
// Redirects followed by libcurl and by HttpRequest's own 301 step count together: 10 at most.
TEST(NetworkFaultTest, AnEndless301ChainEndsAfterTenRedirects) {
    std::atomic<int> next{0};
    RawServer server([&next](RawConnection& c, const std::string& request) {
        // Absolute, on the host the request named: HttpRequest builds its next address from it.
        const auto host = request.find("Host: ") + 6;
        const std::string location = "http://" +
                                     request.substr(host, request.find("\r\n", host) - host) +
                                     "/moved/" + std::to_string(++next);
        c.Send(Head(301, "Location: " + location + "\r\nContent-Length: 5\r\n") + "moved");
    });
    web::HttpRequestArgs ownStepOnly;
    ownStepOnly.noAutoRedirect = true;
    const Fetch fetches[] = {
        kFetches[0],
        kFetches[1],
        {"HttpRequest noAutoRedirect",
         [&](const std::string& url, std::stop_token stop) {
             return web::HttpRequest(url, ownStepOnly, stop);
         }},
    };
    for (const Fetch& fetch : fetches) {
        const int before = server.Accepted();
        web::Bytes got;
        const auto elapsed = Timed([&] { got = fetch.call(server.Url() + "/", {}); });
        const int requests = server.Accepted() - before;
        PrintTime(std::string("endless 301 chain ") + fetch.name + " (" + std::to_string(requests) +
                      " requests)",
                  elapsed);
        // A transfer drops the body of the answer it stopped following at.
        EXPECT_TRUE(got.empty() || Text(got) == "moved") << fetch.name;
        EXPECT_EQ(requests, 1 + web::kMaxRedirects) << fetch.name;
    }
}

struct ForeignCase {
    const char* label;
    int status;
    std::string location;  // "FTP" stands for an ftp:// address of a listening server
};

void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.label;
}

class ForeignRedirectTest : public ::testing::TestWithParam<ForeignCase> {};

// A redirect may never reach a local file or another protocol's server, whichever way it is
// followed (by the transfer for 302, by HttpRequest itself for 301).
TEST_P(ForeignRedirectTest, IsNeverFollowedOutOfHttp) {
    RawServer ftp([](RawConnection& c, const std::string&) { c.Send("220 ready\r\n"); });
    std::string location = GetParam().location;
    if (location == "FTP")
        location = "ftp://127.0.0.1:" + std::to_string(ftp.Port()) + "/etc/passwd";
    RawServer server([&](RawConnection& c, const std::string&) {
        c.Send(Head(GetParam().status, "Location: " + location + "\r\nContent-Length: 4\r\n") +
               "gone");
    });
    for (const Fetch& fetch : kFetches) {
        const std::string got = Text(fetch.call(server.Url() + "/", {}));
        EXPECT_EQ(got.find("root:"), std::string::npos) << fetch.name;
        EXPECT_TRUE(got.empty() || got == "gone") << fetch.name << ": " << got.substr(0, 80);
    }
    EXPECT_EQ(ftp.Accepted(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ForeignRedirectTest,
    ::testing::Values(ForeignCase{"File301", 301, "file:///etc/passwd"},
                      ForeignCase{"File302", 302, "file:///etc/passwd"},
                      ForeignCase{"UpperCaseFile302", 302, "FILE:///etc/passwd"},
                      ForeignCase{"Ftp301", 301, "FTP"}, ForeignCase{"Ftp302", 302, "FTP"}),
    [](const auto& info) { return std::string(info.param.label); });

// An endless chunked body is abandoned once it outgrows the body limit; nothing is given.
TEST(NetworkFaultTest, AnEndlessChunkedBodyIsAbandonedAtTheLimit) {
    RawServer server([](RawConnection& c, const std::string&) {
        c.Send(Head(200, "Transfer-Encoding: chunked\r\n"));
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        while (c.Send(chunk)) {
        }
    });
    web::Bytes got{'x'};
    const auto elapsed = Timed([&] { got = web::HttpRequest(server.Url() + "/"); });
    PrintTime("endless chunked body HttpRequest", elapsed);
    EXPECT_TRUE(got.empty());
    EXPECT_LT(elapsed, 60s);
}

// 1 MB of headers, as many short lines or as one line: the call returns, memory stays bounded.
TEST(NetworkFaultTest, AMegabyteOfHeadersEndsTheCall) {
    std::string manyLines;
    for (int i = 0; manyLines.size() < (1 << 20); ++i)
        manyLines += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
    const std::string oneLine = "X-Filler: " + std::string(1 << 20, 'f') + "\r\n";
    for (const std::string* headers : {&std::as_const(manyLines), &oneLine}) {
        RawServer server([headers](RawConnection& c, const std::string&) {
            c.Send(Head(200, *headers + "Content-Length: 2\r\n") + "ok");
        });
        for (const Fetch& fetch : kFetches) {
            web::Bytes got;
            const auto elapsed = Timed([&] { got = fetch.call(server.Url() + "/", {}); });
            PrintTime(std::string(headers == &oneLine ? "1 MB header line " : "1 MB of headers ") +
                          fetch.name + " gave " + std::to_string(got.size()) + " bytes",
                      elapsed);
            EXPECT_TRUE(got.empty() || Text(got) == "ok") << fetch.name;
            EXPECT_LT(elapsed, 5s) << fetch.name;
        }
    }
}

}  // namespace
}  // namespace faults
