// http_request_bench BASE_URL COUNT
// Makes COUNT sequential HttpRequest GETs of BASE_URL followed by the request's number, as the
// harvest does, and exits non-zero if any of them came back empty. Timed from outside by
// http_vs_curl.sh, next to one curl process fetching the same addresses.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "web/http_request.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: http_request_bench BASE_URL COUNT\n");
        return 2;
    }
    const std::string base = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    long failed = 0;
    for (long i = 1; i <= count; ++i) {
        if (web::HttpRequest(base + std::to_string(i)).empty())
            ++failed;
    }
    if (failed > 0)
        std::fprintf(stderr, "http_request_bench: %ld empty answers\n", failed);
    return failed == 0 ? 0 : 1;
}
