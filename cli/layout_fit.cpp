#include "cli/layout_fit.h"

#include <algorithm>
#include <climits>

#include "picture/grid/collage_layout.h"

namespace cli {
namespace {

constexpr std::int64_t kMaxSide = picture::kMaxExtent;

std::string Number(std::int64_t value) {
    return std::to_string(value);
}

// a x b, or the largest number when that is past it.
std::int64_t Times(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? INT64_MAX : product;
}

}  // namespace

std::string WidthRefusal(std::int64_t perRow, std::int64_t size) {
    const std::int64_t width = Times(perRow, size);
    if (width <= kMaxSide) {
        return {};
    }
    std::string advice;
    if (const std::int64_t most = kMaxSide / size; most >= 1) {
        advice = "--per-row " + Number(most) + " or less";
    }
    if (const std::int64_t most = kMaxSide / perRow; most >= 1) {
        advice +=
            (advice.empty() ? "" : ", or ") + std::string("--size ") + Number(most) + " or less";
    }
    return "--per-row " + Number(perRow) + " with --size " + Number(size) + " makes a picture " +
           Number(width) + " pixels wide, more than the " + Number(kMaxSide) +
           " a picture can have: use " + advice;
}

std::string HeightRefusal(std::size_t count, std::int64_t perRow, std::int64_t size) {
    const auto avatars = std::int64_t(std::min<std::size_t>(count, INT64_MAX / 2));
    const std::int64_t rows = (avatars + perRow - 1) / perRow;
    const std::int64_t fittingRows = kMaxSide / size;
    if (rows <= fittingRows) {
        return {};
    }
    std::string advice;
    if (fittingRows >= 1) {
        const std::int64_t perRowNeeded = (avatars + fittingRows - 1) / fittingRows;
        if (Times(perRowNeeded, size) <= kMaxSide) {
            advice = "a larger --per-row (" + Number(perRowNeeded) + " or more)";
        }
    }
    if (const std::int64_t most = std::min(kMaxSide / rows, kMaxSide / perRow); most >= 1) {
        advice += (advice.empty() ? "" : " or ") + std::string("a smaller --size (") +
                  Number(most) + " or less)";
    }
    return Number(avatars) + " avatars, " + Number(perRow) + " to a row, make " + Number(rows) +
           " rows of " + Number(size) + " pixels: a picture " + Number(Times(rows, size)) +
           " pixels tall, more than the " + Number(kMaxSide) + " a picture can have. " +
           Number(fittingRows) + (fittingRows == 1 ? " row fits" : " rows fit") +
           (advice.empty() ? "; no layout holds that many avatars" : ": use " + advice);
}

std::string FormatRefusal(picture::PictureFormat format, std::size_t count, std::int64_t perRow,
                          std::int64_t size) {
    const auto avatars = std::int64_t(std::min<std::size_t>(count, INT64_MAX / 2));
    const std::int64_t rows = std::max<std::int64_t>((avatars + perRow - 1) / perRow, 1);
    const std::int64_t width = Times(perRow, size), height = Times(rows, size);
    return picture::PictureSizeRefusal(format, int(std::min<std::int64_t>(width, INT_MAX)),
                                       int(std::min<std::int64_t>(height, INT_MAX)));
}

}  // namespace cli
