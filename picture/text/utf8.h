#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace picture::text {

inline constexpr char32_t kReplacement = 0xFFFD;

// One character read from UTF-8 at `position`: an invalid sequence gives U+FFFD and the length
// of its longest valid-looking start (at least one byte), so bad bytes never swallow good ones.
struct DecodedCharacter {
    char32_t codePoint = kReplacement;
    std::size_t length = 1;
};
DecodedCharacter DecodeUtf8(std::string_view text, std::size_t position);

void AppendUtf8(std::string& text, char32_t codePoint);

}  // namespace picture::text
