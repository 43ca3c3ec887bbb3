// The Text routines on page-like input: searches, slices, splits, extraction and URL coding.
// Besides running clean under the sanitizers, the results must keep a few promises the page
// loop relies on.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/require.h"
#include "web/extract.h"
#include "web/text.h"
#include "web/url_coding.h"

// The order of the Consume calls decides which input bytes feed which argument, so reordering them
// makes stored corpus inputs drive different cases; the text gets every byte left over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string startMarker = input.ConsumeRandomLengthString(16);
    const std::string endMarker = input.ConsumeRandomLengthString(16);
    // The ranges start below zero and reach past most texts, so negative and past-the-end
    // positions and lengths are tried as well as ordinary ones.
    const int position = input.ConsumeIntegralInRange<int>(-4, 600);
    const int length = input.ConsumeIntegralInRange<int>(-4, 600);
    const bool caseSensitive = input.ConsumeBool();
    web::ExtractAllOptions options;
    options.caseSensitive = caseSensitive;
    options.maxLength = input.ConsumeIntegralInRange<int>(0, 64);
    options.keepStartMarker = input.ConsumeBool();
    options.keepEndMarker = input.ConsumeBool();
    options.startPosition = input.ConsumeIntegralInRange<int>(-4, 600);
    options.prefix = input.ConsumeRandomLengthString(4);
    options.suffix = input.ConsumeRandomLengthString(4);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const int found = web::FindText(text, startMarker, position, caseSensitive);
    // The check takes positions as 1-based, with -1 for no match and size+1 allowed as a hit at
    // the very end.
    REQUIRE(found == -1 || (found >= 1 && std::size_t(found) <= text.size() + 1));
    const int last = web::FindTextReverse(text, startMarker, caseSensitive);
    REQUIRE(last == -1 || (last >= 1 && std::size_t(last) <= text.size() + 1));
    REQUIRE(web::SubText(text, position, length).size() <= std::size_t(std::max(length, 0)));
    web::LeftText(text, length);
    web::RightText(text, length);
    web::TrimText(text);
    web::RemoveSpaces(text);
    web::TextToInt(text);
    web::ReplaceText(text, startMarker, endMarker);
    // The remainder keeps the sign of position, so the limit given to SplitText runs from -4 to 7:
    // position -3 gives -3, 599 gives 7.
    for (const web::Text& piece : web::SplitText(text, startMarker, position % 8))
        REQUIRE(piece.size() <= text.size());

    const web::Text between =
        web::ExtractBetween(text, startMarker, endMarker, position, caseSensitive);
    REQUIRE(between.size() <= text.size());
    web::TextList items;
    const int count = web::ExtractAll(text, startMarker, endMarker, &items, options);
    // A count of 0 passes whatever items holds; any other count must equal the number of items
    // collected.
    REQUIRE(count == 0 || std::size_t(count) == items.size());

    // What PercentEncode writes, UrlDecode reads back, zero bytes aside.
    const bool keepUnreserved = caseSensitive;
    // keepUnreserved reuses the caseSensitive bit, so both encodings are tried without taking
    // another input byte.
    const web::Text encoded = web::PercentEncode(text, keepUnreserved);
    // Zero bytes are dropped from the expected text because the round trip does not bring them
    // back.
    web::Text withoutZeros = text;
    std::erase(withoutZeros, '\0');
    REQUIRE(web::UrlDecode(encoded) == withoutZeros);
    // These calls with their extra flags are run only under the sanitizers; their results are not
    // checked.
    web::UrlDecode(text, options.keepEndMarker);
    web::PercentEncode(text, keepUnreserved, true);
    return 0;
}
