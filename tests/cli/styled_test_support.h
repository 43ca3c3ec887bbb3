#pragma once

// What the styled-picture tests share: the report's lines taken apart and the pixels of a BMP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "picture/style/styled_layout.h"
#include "tests/picture/test_pictures.h"

namespace cli::testing {

// One line of the report, the fields the tests look at.
struct ReportEntry {
    std::string name;       // as JSON wrote it, escapes kept
    std::string forumName;  // "forum_name", with --forum
    std::string outcome;
    std::optional<picture::PixelRect> face;  // none: null
    std::optional<std::string> caption;      // none: null
    std::optional<long long> row, column;
};

std::vector<ReportEntry> ReadReport(const std::string& text);

// The pixel (x, y) of a 24-bit bottom-up BMP file.
picture::testing::Rgb BmpPixel(const std::vector<std::uint8_t>& bmp, int x, int y);
int BmpWidth(const std::vector<std::uint8_t>& bmp);
int BmpHeight(const std::vector<std::uint8_t>& bmp);

// Whether two colours are within `tolerance` in every channel.
bool Near(picture::testing::Rgb a, picture::testing::Rgb b, int tolerance);

}  // namespace cli::testing
