/*
 * Reads the tool's outputs back for the tests: report lines are picked apart by regular
 * expressions into ReportEntry fields, and BMP files are read straight from their header and pixel
 * bytes. A field that is absent, or null, stays empty in the entry.
 */
#include "tests/cli/styled_test_support.h"

#include <cstdlib>
#include <regex>
#include <sstream>

namespace cli::testing {
namespace {

std::optional<std::string> Field(const std::string& line, const std::string& name) {
    // Matches "name": followed by a quoted string that may contain escapes, null, or an integer.
    // Quotes are stripped, but escapes are left as written.
    const std::regex pattern("\"" + name + R"(":("(?:[^"\\]|\\.)*"|null|-?\d+))");
    std::smatch match;
    if (!std::regex_search(line, match, pattern) || match[1] == "null") {
        return std::nullopt;
    }
    std::string value = match[1];
    return value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    // A little-endian 32-bit value at a byte offset.
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

}  // namespace

std::vector<ReportEntry> ReadReport(const std::string& text) {
    std::vector<ReportEntry> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        ReportEntry& entry = entries.emplace_back();
        entry.name = Field(line, "name").value_or("");
        entry.forumName = Field(line, "forum_name").value_or("");
        entry.outcome = Field(line, "outcome").value_or("");
        entry.caption = Field(line, "caption");
        if (const auto row = Field(line, "row")) {
            entry.row = std::stoll(*row);
        }
        if (const auto column = Field(line, "column")) {
            entry.column = std::stoll(*column);
        }
        // Faces only match with their keys in this exact order and with non-negative numbers.
        const std::regex face(R"("face":\{"x":(\d+),"y":(\d+),"width":(\d+),"height":(\d+)\})");
        if (std::smatch match; std::regex_search(line, match, face)) {
            entry.face = picture::PixelRect{std::stoi(match[1]), std::stoi(match[2]),
                                            std::stoi(match[3]), std::stoi(match[4])};
        }
    }
    return entries;
}

int BmpWidth(const std::vector<std::uint8_t>& bmp) {
    // Width at offset 18 and height at 22 in the BMP header.
    return int(U32(bmp, 18));
}

int BmpHeight(const std::vector<std::uint8_t>& bmp) {
    return int(U32(bmp, 22));
}

picture::testing::Rgb BmpPixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
    // Rows are padded to 4 bytes; for example, a width of 23 gives 69 bytes, padded to 72.
    const std::size_t rowBytes = (std::size_t(BmpWidth(bmp)) * 3 + 3) & ~std::size_t(3);
    const std::uint8_t* p =
        bmp.data() + 54 + std::size_t(BmpHeight(bmp) - 1 - y) * rowBytes + std::size_t(x) * 3;
    return {p[2], p[1], p[0]};
}

bool Near(picture::testing::Rgb a, picture::testing::Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace cli::testing
