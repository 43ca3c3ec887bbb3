// sample-forum [--port P] [--members N] [--rtt MS] [--lifetime SECONDS]
//              [--unavailable K] [--too-many K] [--retry-after VALUE] [--cut N]
//              [--new-cookies N] [--cookie-bytes B] [--avatar-file FILE]
// Serves the generated forum on 127.0.0.1 until SIGINT, SIGTERM or the end of its lifetime.
// --unavailable K: every address answers 503 K times before its real answer; --too-many K: then
// 429 K times with Retry-After VALUE (default 1); --cut N: each connection is dropped half-way
// through the body of its Nth answer; --new-cookies N: every answer sets N cookies of names never
// set before, each value B bytes long (default 8); --avatar-file FILE: every avatar is answered
// with the file's bytes, whatever they are.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string_view>

#include "tools/sample-forum/sample_forum.h"

namespace {

bool ReadNumber(const char* text, long long low, long long high, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return false;
    out = value;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: sample-forum [--port P] [--members N] [--rtt MS] [--lifetime SECONDS]\n"
                 "                    [--unavailable K] [--too-many K] [--retry-after VALUE] "
                 "[--cut N]\n"
                 "                    [--new-cookies N] [--cookie-bytes B] [--avatar-file FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sample_forum::Options options;
    options.keepRequests = false;  // nobody reads the log of a long-running server
    long long lifetime = 0;        // 0: until a signal
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        long long value = 0;
        if (i + 1 >= argc)
            return Usage();
        const char* text = argv[++i];
        if (flag == "--port" && ReadNumber(text, 0, 65535, value)) {
            options.port = static_cast<int>(value);
        } else if (flag == "--members" && ReadNumber(text, 0, 1'000'000, value)) {
            options.membersPerForum = static_cast<int>(value);
        } else if (flag == "--rtt" && ReadNumber(text, 0, 60'000, value)) {
            options.rtt = std::chrono::milliseconds(value);
        } else if (flag == "--lifetime" && ReadNumber(text, 0, 365LL * 24 * 3600, value)) {
            lifetime = value;
        } else if (flag == "--unavailable" && ReadNumber(text, 0, 1000, value)) {
            options.faults.unavailable = static_cast<int>(value);
        } else if (flag == "--too-many" && ReadNumber(text, 0, 1000, value)) {
            options.faults.tooMany = static_cast<int>(value);
        } else if (flag == "--retry-after") {
            options.faults.retryAfter = text;
        } else if (flag == "--cut" && ReadNumber(text, 0, 1'000'000, value)) {
            options.faults.cutAnswer = static_cast<int>(value);
        } else if (flag == "--new-cookies" && ReadNumber(text, 0, 1000, value)) {
            options.faults.newCookies = static_cast<int>(value);
        } else if (flag == "--cookie-bytes" && ReadNumber(text, 0, 64 * 1024, value)) {
            options.faults.cookieBytes = static_cast<int>(value);
        } else if (flag == "--avatar-file") {
            std::ifstream file(text, std::ios::binary);
            options.avatarBytes.assign(std::istreambuf_iterator<char>(file), {});
            if (!file || options.avatarBytes.empty()) {
                std::fprintf(stderr, "sample-forum: cannot read %s\n", text);
                return 2;
            }
        } else {
            return Usage();
        }
    }

    // Block the stop signals before any thread starts, so that only sigtimedwait takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    sample_forum::SampleForum forum(options);
    const int port = forum.Start();
    if (port == 0) {
        std::fprintf(stderr, "sample-forum: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    if (lifetime > 0) {
        const timespec timeout{static_cast<time_t>(lifetime), 0};
        while (sigtimedwait(&signals, nullptr, &timeout) < 0 && errno == EINTR) {
        }
    } else {
        int received = 0;
        sigwait(&signals, &received);
    }
    forum.Stop();
    return 0;
}
