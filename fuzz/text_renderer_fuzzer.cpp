// Names and titles as they arrive off the network, cleaned, cut to a width and drawn. Besides
// running clean under the sanitizers: the cleaned text is valid UTF-8 without the characters
// that are removed, what is cut fits, and two bands of rows give the bytes of one pass.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "picture/text/text_renderer.h"

namespace {

// Counts the code points of valid UTF-8 that holds no removed character; -1 otherwise.
long CleanCodePoints(std::string_view text) {
    // Returns -1 at the first truncated sequence, bad continuation byte, overlong form or listed
    // character; otherwise each loop step counts one code point.
    long count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE4 gives 3, 0xF0
        // and above give 4.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size()) {
            return -1;
        }
        // The mask 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four. For C3 A9 the lead gives 0x03, then 0x03 << 6 | 0x29 yields 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return -1;
            }
            c = c << 6 | (next & 0x3F);
        }
        // The smallest value each length may encode, indexed by length; C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refused: out-of-range values and surrogates, C0 controls, DEL and C1 controls, and the
        // bidi embeddings, overrides and isolates.
        if (c < shortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c < 0x20 ||
            (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069)) {
            return -1;
        }
        i += length;
    }
    return count;
}

// Only the first canvas's height is read, so both canvases must have the same size, as the two 96
// by 48 canvases below do.
bool SameRows(const picture::Canvas& a, const picture::Canvas& b) {
    for (int y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), std::size_t(a.Stride())) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t maxCodePoints = input.ConsumeIntegralInRange<std::size_t>(0, 40);
    // The ranges reach below zero so invalid pixel sizes, widths, positions and band limits are
    // tried as well.
    const int pixelSize = input.ConsumeIntegralInRange<int>(-1, 48);
    const int maxWidth = input.ConsumeIntegralInRange<int>(-2, 300);
    const int x = input.ConsumeIntegralInRange<int>(-40, 100);
    const int top = input.ConsumeIntegralInRange<int>(-20, 40);
    const int split = input.ConsumeIntegralInRange<int>(-1, 50);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string capped = picture::CleanText(text, maxCodePoints);
    const long count = CleanCodePoints(capped);
    // The cap counts code points, not bytes; a cap of 0 must yield empty text.
    REQUIRE(count >= 0 && std::size_t(count) <= maxCodePoints);
    // Cleaning must be idempotent: text already cleaned and capped comes back unchanged.
    REQUIRE(picture::CleanText(capped, maxCodePoints) == capped);

    picture::TextRenderer& renderer = picture::TextRenderer::Shared();
    const std::string cleaned = picture::CleanText(text);
    const std::string fitted = renderer.FitToWidth(text, pixelSize, maxWidth);
    // An empty result is exempt because maxWidth may be zero or negative and nothing fits then.
    REQUIRE(fitted.empty() || renderer.Measure(fitted, pixelSize) <= maxWidth);
    const std::string_view ellipsis = "\u2026";
    // Cut text must end in the three-byte ellipsis, and what precedes it must be a prefix of the
    // fully cleaned text.
    if (fitted != cleaned && !fitted.empty()) {
        REQUIRE(fitted.size() >= ellipsis.size() &&
                fitted.substr(fitted.size() - ellipsis.size()) == ellipsis);
        const std::string_view start(fitted.data(), fitted.size() - ellipsis.size());
        REQUIRE(std::string_view(cleaned).substr(0, start.size()) == start);
    }

    picture::Canvas whole(96, 48);
    picture::Canvas banded(96, 48);
    const picture::Rgb ink{10, 120, 230};
    renderer.Draw(whole, fitted, pixelSize, x, top, ink, 0, whole.Height());
    // The two bands meet at split: with split -1 the first band covers every row and the second
    // none; with 50 the first is past the last row and the second covers all 48.
    renderer.Draw(banded, fitted, pixelSize, x, top, ink, split, banded.Height());
    renderer.Draw(banded, fitted, pixelSize, x, top, ink, -5, split);
    REQUIRE(SameRows(whole, banded));
    return 0;
}
