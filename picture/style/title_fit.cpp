#include "picture/style/title_fit.h"

#include <algorithm>
#include <cstdint>

#include "picture/text/text_renderer.h"

namespace picture {

TitleFit FitTitle(std::string_view title, int largest, int smallest, int width) {
    TextRenderer& text = TextRenderer::Shared();
    smallest = std::clamp(smallest, 1, std::max(largest, 1));
    largest = std::max(largest, smallest);
    // One character more than a line is ever shaped with: a longer title never "fits".
    const std::string whole = CleanText(title, 1025);
    if (whole.empty()) {
        return {largest, {}, false, {}};
    }
    const auto oneLine = [&](int size) { return text.FitToWidth(title, size, width) == whole; };
    // The width grows with the size, near enough to start from the proportion.
    const int full = std::max(text.Measure(whole, largest), 1);
    int size = std::clamp(int(std::int64_t(largest) * width / full), smallest, largest);
    while (size < largest && oneLine(size + 1)) {
        ++size;
    }
    while (size > smallest && !oneLine(size)) {
        --size;
    }
    if (oneLine(size)) {
        return {size, {whole}, false, whole};
    }
    auto [first, rest] = text.SplitToWidth(title, smallest, width);
    if (first.empty()) {
        // Not one character fits a line: the title is all cut.
        std::string fitted = text.FitToWidth(title, smallest, width);
        return {smallest, {fitted}, true, fitted};
    }
    std::string second = text.FitToWidth(rest, smallest, width);
    const bool cut = second != CleanText(rest, 1025);
    const bool brokenAtSpace = whole.size() > first.size() && whole[first.size()] == ' ';
    std::string joined = first + (brokenAtSpace ? " " : "") + second;
    // A separator left at the end of the first line ("… 20 位会员 ·") says nothing there.
    for (const std::string_view separator : {" \u00B7", " |", " -"}) {
        if (first.size() > separator.size() && first.ends_with(separator)) {
            first.resize(first.size() - separator.size());
            break;
        }
    }
    if (second.empty()) {
        return {smallest, {std::move(first)}, cut, std::move(joined)};
    }
    return {smallest, {std::move(first), std::move(second)}, cut, std::move(joined)};
}

}  // namespace picture
