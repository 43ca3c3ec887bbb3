/*
 * Builds translated refusals for collage settings that would pass picture::kMaxExtent. Each
 * refusal carries advice on values that would fit, and an empty result means the setting fits.
 * Products go through Times, which saturates at INT64_MAX, so a huge --per-row or --size gets a
 * message instead of overflowing. Every function divides by size and perRow, so both must be
 * positive.
 */
#include "cli/layout_fit.h"

#include <algorithm>
#include <climits>

#include "cli/message_words.h"
#include "cli/translation.h"
#include "picture/grid/collage_layout.h"

namespace cli {
namespace {

constexpr std::int64_t kMaxSide = picture::kMaxExtent;

// %lld needs long long, and std::int64_t may be a different type.
long long Number(std::int64_t value) {
    return static_cast<long long>(value);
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
    // Each piece of advice appears only when the other factor alone leaves room for at least one.
    // A size already past kMaxSide offers no --per-row.
    if (const std::int64_t most = kMaxSide / size; most >= 1) {
        advice = Formatted(_("--per-row %lld or less"), Number(most));
    }
    if (const std::int64_t most = kMaxSide / perRow; most >= 1) {
        const std::string sizeAdvice = Formatted(_("--size %lld or less"), Number(most));
        advice = advice.empty() ? sizeAdvice
                                : Formatted(_("%s, or %s"), advice.c_str(), sizeAdvice.c_str());
    }
    return Formatted(_("--per-row %lld with --size %lld makes a picture %lld pixels wide, more "
                       "than the %lld a picture can have: use %s"),
                     Number(perRow), Number(size), Number(width), Number(kMaxSide), advice.c_str());
}

std::string HeightRefusal(std::size_t count, std::int64_t perRow, std::int64_t size) {
    // The count is capped at half of INT64_MAX, so avatars + perRow - 1 stays in range for any
    // perRow up to that half.
    const auto avatars = std::int64_t(std::min<std::size_t>(count, INT64_MAX / 2));
    // Rounds up, so 25 avatars at 10 to a row make 3 rows.
    const std::int64_t rows = (avatars + perRow - 1) / perRow;
    const std::int64_t fittingRows = kMaxSide / size;
    if (rows <= fittingRows) {
        return {};
    }
    std::string advice;
    if (fittingRows >= 1) {
        // The per-row that fits the avatars into the rows that fit, offered only if that width
        // also fits. With 25 avatars and 2 fitting rows it is 13.
        const std::int64_t perRowNeeded = (avatars + fittingRows - 1) / fittingRows;
        if (Times(perRowNeeded, size) <= kMaxSide) {
            advice = Formatted(_("a larger --per-row (%lld or more)"), Number(perRowNeeded));
        }
    }
    // A smaller size must fit both the rows in height and the per-row in width, so the tighter
    // bound wins.
    if (const std::int64_t most = std::min(kMaxSide / rows, kMaxSide / perRow); most >= 1) {
        const std::string sizeAdvice =
            Formatted(_("a smaller --size (%lld or less)"), Number(most));
        advice = advice.empty() ? sizeAdvice
                                : Formatted(_("%s or %s"), advice.c_str(), sizeAdvice.c_str());
    }
    const std::string tooTall =
        Formatted(_("%lld avatars, %lld to a row, make %lld rows of %lld pixels: a picture %lld "
                    "pixels tall, more than the %lld a picture can have."),
                  Number(avatars), Number(perRow), Number(rows), Number(size),
                  Number(Times(rows, size)), Number(kMaxSide));
    const std::string fits = Formatted(
        ngettext("%lld row fits", "%lld rows fit", static_cast<unsigned long>(fittingRows)),
        Number(fittingRows));
    // When neither piece of advice exists, the message says no layout holds that many avatars.
    const std::string way =
        advice.empty() ? Formatted(_("%s; no layout holds that many avatars"), fits.c_str())
                       : Formatted(_("%s: use %s"), fits.c_str(), advice.c_str());
    // TRANSLATORS: two sentences, the second saying what fits.
    return Formatted(_("%s %s"), tooTall.c_str(), way.c_str());
}

std::string FormatRefusal(picture::PictureFormat format, std::size_t count, std::int64_t perRow,
                          std::int64_t size) {
    const auto avatars = std::int64_t(std::min<std::size_t>(count, INT64_MAX / 2));
    // Even zero avatars make at least one row, so the height is never zero.
    const std::int64_t rows = std::max<std::int64_t>((avatars + perRow - 1) / perRow, 1);
    const std::int64_t width = Times(perRow, size), height = Times(rows, size);
    // SizeRefusal takes int, so both sides are clamped to INT_MAX.
    return SizeRefusal(format, int(std::min<std::int64_t>(width, INT_MAX)),
                       int(std::min<std::int64_t>(height, INT_MAX)));
}

}  // namespace cli
