#include "web/code_page.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace web {
namespace {

// ICU's name for the Windows 936 table (0x80 is the euro sign, 0xFF is U+F8F5).
constexpr const char* kGbkConverterName = "windows-936-2000";
constexpr UChar32 kReplacementCharacter = 0xFFFD;
// ICU counts in int32_t; the worst growth is three UTF-8 bytes per unit.
constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max() / 4;
constexpr UChar32 kFirstCombiningMark = 0x0300;  // the lowest non-spacing mark

enum class Charset { kGbk, kUtf8, kUnsupported };

Charset CharsetOf(int codePage) {
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageGbk:
            return Charset::kGbk;
        case kCodePageUtf8:
            return Charset::kUtf8;
        default:
            return Charset::kUnsupported;
    }
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A GBK converter that writes '?' for a character GBK lacks and U+FFFD for a byte sequence it
// cannot read, as the platform's conversion without flags does.
Converter OpenGbk() {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(kGbkConverterName, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

// Runs `convert(buffer, capacity, status)` into a buffer of `bound` elements, and once more at
// the measured length should the bound prove short. Empty on failure.
template <typename String, typename Convert>
String ConvertBounded(std::size_t bound, Convert convert) {
    String out(bound, typename String::value_type{});
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = convert(out.data(), static_cast<std::int32_t>(out.size()), status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
        out.assign(static_cast<std::size_t>(length), typename String::value_type{});
        status = U_ZERO_ERROR;
        length = convert(out.data(), length, status);
    }
    if (U_FAILURE(status) || length < 0) {
        return {};
    }
    out.resize(std::min(out.size(), static_cast<std::size_t>(length)));
    return out;
}

std::u16string Decode(std::string_view bytes, Charset charset) {
    if (bytes.empty() || bytes.size() > kMaxLength || charset == Charset::kUnsupported) {
        return {};
    }
    const auto size = static_cast<std::int32_t>(bytes.size());
    // Neither charset makes more than one unit of a byte.
    if (charset == Charset::kUtf8) {
        return ConvertBounded<std::u16string>(
            bytes.size(), [&](char16_t* out, std::int32_t capacity, UErrorCode& status) {
                std::int32_t length = 0;
                u_strFromUTF8WithSub(out, capacity, &length, bytes.data(), size,
                                     kReplacementCharacter, nullptr, &status);
                return length;
            });
    }
    const Converter gbk = OpenGbk();
    if (!gbk) {
        return {};
    }
    return ConvertBounded<std::u16string>(
        bytes.size(), [&](char16_t* out, std::int32_t capacity, UErrorCode& status) {
            return ucnv_toUChars(gbk.get(), out, capacity, bytes.data(), size, &status);
        });
}

std::string Encode(std::u16string_view units, Charset charset) {
    if (units.empty() || units.size() > kMaxLength || charset == Charset::kUnsupported) {
        return {};
    }
    const auto size = static_cast<std::int32_t>(units.size());
    if (charset == Charset::kUtf8) {
        // An unpaired surrogate becomes U+FFFD, as the platform writes it.
        return ConvertBounded<std::string>(
            units.size() * 3, [&](char* out, std::int32_t capacity, UErrorCode& status) {
                std::int32_t length = 0;
                u_strToUTF8WithSub(out, capacity, &length, units.data(), size,
                                   kReplacementCharacter, nullptr, &status);
                return length;
            });
    }
    const Converter gbk = OpenGbk();
    if (!gbk) {
        return {};
    }
    return ConvertBounded<std::string>(
        units.size() * 2, [&](char* out, std::int32_t capacity, UErrorCode& status) {
            return ucnv_fromUChars(gbk.get(), out, capacity, units.data(), size, &status);
        });
}

void AppendCodePoint(std::u16string& out, UChar32 c) {
    if (U_IS_BMP(c)) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(U16_LEAD(c));
        out.push_back(U16_TRAIL(c));
    }
}

// Composes a base character and the non-spacing mark after it into the precomposed character
// where one exists (e + U+0301 becomes U+00E9, which GBK holds), the way WC_COMPOSITECHECK does.
// Only such pairs are composed: unlike full NFC this leaves compatibility ideographs, which GBK
// holds as they are, alone.
std::u16string ComposeMarks(std::u16string units) {
    if (units.empty() || units.size() > kMaxLength) {
        return units;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return units;
    }
    const auto length = static_cast<std::int32_t>(units.size());
    // Text already in NFC holds no pair that composes: nearly every page takes this way out.
    const icu::UnicodeString alias(false, units.data(), length);
    if (nfc->spanQuickCheckYes(alias, status) == length && U_SUCCESS(status)) {
        return units;
    }
    std::u16string out;
    out.reserve(units.size());
    std::size_t baseAt = std::u16string::npos;
    UChar32 base = 0;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(units.data(), i, length, c);
        const bool isMark = c >= kFirstCombiningMark &&
                            (u_charType(c) == U_NON_SPACING_MARK || u_getCombiningClass(c) != 0);
        if (isMark && baseAt != std::u16string::npos) {
            const UChar32 composed = nfc->composePair(base, c);
            if (composed >= 0) {
                out.resize(baseAt);
                base = composed;
                AppendCodePoint(out, composed);
                continue;
            }
        }
        baseAt = isMark ? std::u16string::npos : out.size();
        base = c;
        AppendCodePoint(out, c);
    }
    return out;
}

Bytes ToLittleEndian(std::u16string_view units) {
    Bytes bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(units[i] >> 8);
    }
    return bytes;
}

// The units of a UTF-16LE buffer up to its first zero unit; an odd last byte is no unit.
std::u16string UnitsUpToZero(const Bytes& bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return units;
}

std::string_view UpToZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

std::string_view AsChars(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Bytes ToUtf16(std::string_view text, int codePage) {
    const std::u16string units = Decode(UpToZero(text), CharsetOf(codePage));
    if (units.empty()) {
        return {};
    }
    Bytes bytes = ToLittleEndian(units);
    bytes.insert(bytes.end(), 2, 0);
    return bytes;
}

Text FromUtf16(const Bytes& units, int codePage) {
    return Text(UpToZero(Encode(UnitsUpToZero(units), CharsetOf(codePage))));
}

Text GbkToUtf8(std::string_view text) {
    return Encode(Decode(UpToZero(text), Charset::kGbk), Charset::kUtf8);
}

Text Utf8ToGbk(std::string_view text) {
    return Encode(Decode(UpToZero(text), Charset::kUtf8), Charset::kGbk);
}

Bytes Utf8BytesToUtf16(const Bytes& utf8) {
    return ToLittleEndian(Decode(AsChars(utf8), Charset::kUtf8));
}

Bytes Utf8BytesToGbk(const Bytes& utf8) {
    const std::string gbk =
        Encode(ComposeMarks(Decode(AsChars(utf8), Charset::kUtf8)), Charset::kGbk);
    return Bytes(gbk.begin(), gbk.end());
}

}  // namespace web
