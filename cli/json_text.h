#pragma once

#include <string>
#include <string_view>

namespace cli {

// A JSON string of UTF-8 `text`: quotes, backslashes and control characters escaped, a byte
// that begins no valid UTF-8 sequence written as U+FFFD.
std::string JsonString(std::string_view text);

// The text as valid UTF-8, each byte that begins no valid sequence made U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace cli
