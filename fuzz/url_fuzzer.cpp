// The URL, header and cookie helpers on addresses and header lines taken from pages and
// responses. The request-line clean-up must never let a control byte or space through: that is
// what keeps a hostile address from adding a header to a request.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/require.h"
#include "web/cookies.h"
#include "web/request_address.h"
#include "web/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string cookies = input.ConsumeRandomLengthString(128);
    std::string newCookies = input.ConsumeRandomLengthString(128);
    const std::string url = input.ConsumeRemainingBytesAsString();

    web::HeaderValue(url);
    const web::Text host = web::UrlHost(url);
    // A byte of 0x80 or more leads a two-byte character, which may end in '/': only in ASCII
    // text is every '/' a separator.
    if (std::all_of(url.begin(), url.end(), [](char c) { return (c & 0x80) == 0; }))
        REQUIRE(host.find_first_of("/?#") == web::Text::npos);
    web::UrlHost(url, true, true);
    web::UrlPort(url);
    REQUIRE(web::UrlPath(url).starts_with('/'));
    web::HasForeignScheme(url);
    for (const char c : web::EscapeRequestBytes(url)) {
        const auto byte = static_cast<unsigned char>(c);
        REQUIRE(byte > 0x20 && byte < 0x7F);
    }

    web::CookieName(newCookies);
    web::UniqueJoin(cookies, "; ");
    const web::Text merged = web::MergeCookies(cookies, newCookies);
    REQUIRE(merged == cookies);
    web::HasCookieName(web::TextList{cookies, newCookies}, url);
    return 0;
}
