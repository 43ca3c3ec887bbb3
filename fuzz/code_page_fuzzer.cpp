// The code-page conversions on arbitrary bytes, as pages and names arrive off the network.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "web/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int codePages[] = {web::kCodePageAnsi, web::kCodePageGbk, web::kCodePageUtf8};
    const int from = input.PickValueInArray(codePages);
    const int to = input.PickValueInArray(codePages);
    const std::string text = input.ConsumeRemainingBytesAsString();
    const web::Bytes bytes(text.begin(), text.end());

    const web::Bytes units = web::ToUtf16(text, from);
    // Whole units, closed by a zero unit, unless there was nothing to convert.
    if (!units.empty() &&
        (units.size() % 2 != 0 || units[units.size() - 1] != 0 || units[units.size() - 2] != 0))
        std::abort();
    web::FromUtf16(units, to);
    web::FromUtf16(bytes, to);  // odd lengths and lone surrogates
    web::GbkToUtf8(text);
    web::Utf8ToGbk(text);
    if (web::Utf8BytesToUtf16(bytes).size() % 2 != 0)
        std::abort();
    web::Utf8BytesToGbk(bytes);
    return 0;
}
