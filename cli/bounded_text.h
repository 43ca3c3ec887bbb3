#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

// At most this many characters of a member's name go into the page and the report: more than
// any forum allows and than a caption shows, and a hostile forum's megabyte names cannot
// multiply into the page's every attribute.
inline constexpr std::size_t kNameCharacters = 100;

// At most this many characters of a title go into the page: more than a picture's line holds.
inline constexpr std::size_t kTitleCharacters = 400;

// The text as valid UTF-8 (a byte that begins no sequence made U+FFFD) of at most `characters`
// characters; a longer text is cut and ends in "…", and `cut`, when given, says so.
std::string BoundedText(std::string_view text, std::size_t characters, bool* cut = nullptr);

}  // namespace cli
