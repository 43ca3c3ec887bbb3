/*
 * Checks the mosaic options as typed and turns them into a MosaicRequest, then loads the files
 * they name. ReadMosaicRequest reads no file: it cross-checks the texts with the style options,
 * --per-row and --size, and fills the request only after every check passes. PrepareMosaic runs
 * afterwards, reading the --mosaic target and building the --fill shape and keeping both on the
 * request through shared pointers. Every failure leaves one line in `error` and returns false.
 */
#include "cli/mosaic_options.h"

#include <charconv>

#include "cli/message_words.h"
#include "cli/picture_file.h"
#include "cli/translation.h"
#include "picture/grid/collage_layout.h"
#include "picture/mosaic/mosaic_target.h"

namespace cli {
namespace {

// An absent option gives `fallback`; a given one must be only decimal digits, read whole, within
// low..high. For example "50" gives 50, while "", "+5", "-5", "5%" and, with high 100, "101" give
// nullopt. The explicit sign test is needed because from_chars accepts a leading minus. The empty
// test comes before the index so the index is never read past the end.
std::optional<int> Number(const std::optional<std::string>& text, int low, int high, int fallback) {
    if (!text) {
        return fallback;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (text->empty() || (*text)[0] == '-' || (*text)[0] == '+' || error != std::errc() ||
        end != text->data() + text->size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The file a picture is read from, whole, with a reason when it cannot be.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    // ReadPictureFile signals success with an empty reason.
    if (const std::string reason = ReadPictureFile(path, bytes); !reason.empty()) {
        error = Formatted(_("cannot read %s: %s"), path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool ReadMosaicRequest(const MosaicTexts& texts, const StyleDraft& style,
                       const std::optional<std::string>& perRow, const std::string& size,
                       MosaicRequest& request, std::string& error) {
    // The checks run in a fixed order and the first that fails gives the message, so this one is
    // reported before any complaint about the values themselves.
    if (!texts.target && !texts.fill) {
        error =
            _("--shift, --blend, --repeat, --distance and --rank-centre need --mosaic or --fill");
        return false;
    }
    // `perRow == "auto"` compares the optional with the text and is false when --per-row was not
    // given.
    if (style.names || style.title != StyleRequest::Title::None || style.gap || style.margin ||
        style.tenthGap || style.tenthMargin || style.shape != picture::FaceShape::Square ||
        style.width || perRow == "auto") {
        error =
            _("--mosaic and --fill take no names, title, gap, margin, shape, width or --per-row "
              "auto");
        return false;
    }
    if (texts.target && texts.target->empty()) {
        error = _("--mosaic needs a picture");
        return false;
    }
    const auto shift = Number(texts.shift, 0, 100, kDefaultShift);
    const auto blend = Number(texts.blend, 0, 100, kDefaultBlend);
    if (!shift || !blend) {
        // When both percentages are wrong, --shift is the one named.
        error = Formatted(_("%s takes a percentage from 0 to 100"), shift ? "--blend" : "--shift");
        return false;
    }
    const auto repeat = Number(texts.repeat, 1, 100, 1);
    // Without --repeat the repeat count is 1 and the distance 3.
    const auto distance = Number(texts.distance, 1, 100, 3);
    if (!repeat || !distance) {
        error = Formatted(_("%s takes a whole number from 1 to 100"),
                          repeat ? "--distance" : "--repeat");
        return false;
    }
    if (texts.distance && !texts.repeat) {
        error = _("--distance needs --repeat");
        return false;
    }
    if (texts.fill && (texts.repeat || texts.rankToCentre)) {
        error = _("--fill places every face once, in member order: no --repeat or --rank-centre");
        return false;
    }
    if (!texts.target && (texts.shift || texts.blend || texts.rankToCentre || texts.repeat)) {
        error = _("--shift, --blend, --repeat and --rank-centre need --mosaic");
        return false;
    }
    if (texts.fill) {
        const std::string& fill = *texts.fill;
        if (fill != "heart" && fill != "circle" && fill != "star" &&
            !(fill.starts_with("text:") && fill.size() > 5) &&
            !(fill.starts_with("mask:") && fill.size() > 5)) {
            error = Formatted(_("--fill takes heart, circle, star, text:TEXT or mask:FILE, not %s"),
                              fill.c_str());
            return false;
        }
    }
    // Without --per-row the value is 0; without a size it is 100.
    const auto columns = Number(perRow, 1, picture::kMaxExtent, 0);
    const auto side = Number(size, 1, picture::kMaxExtent, 100);
    if (!columns || !side) {
        error = Formatted(_("%s must be a whole number from 1 to %d"),
                          columns ? "--size" : "--per-row", int(picture::kMaxExtent));
        return false;
    }
    // The product is taken in 64 bits because two values each as large as kMaxExtent would
    // overflow an int.
    if (std::int64_t(*columns) * *side > picture::kMaxExtent) {
        error = Formatted(_("--per-row %lld of --size %lld makes a picture wider than %d pixels"),
                          static_cast<long long>(*columns), static_cast<long long>(*side),
                          int(picture::kMaxExtent));
        return false;
    }
    // This comes after the number checks, so a malformed --per-row is reported as a bad number
    // even alongside --fill.
    if (texts.fill && perRow) {
        error = _("--fill chooses its own grid: no --per-row");
        return false;
    }
    request.given = true;
    request.targetPath = texts.target.value_or("");
    request.fillText = texts.fill.value_or("");
    // With only --fill there is no target to match colours against, so both shift and blend are 0.
    request.help = {texts.target ? *shift : 0, texts.target ? *blend : 0};
    request.plan.perRow = *columns;
    request.plan.repeat = *repeat;
    request.plan.distance = *distance;
    request.plan.rankToCentre = texts.rankToCentre;
    request.size = *side;
    // --missing and --background are taken from the style draft.
    request.missing = style.missing;
    request.background = style.background;
    return true;
}

bool PrepareMosaic(MosaicRequest& request, std::string& error) {
    std::vector<std::uint8_t> bytes;
    // An empty target path means --fill alone, and no file is read for it.
    if (!request.targetPath.empty()) {
        if (!ReadWhole(request.targetPath, bytes, error)) {
            return false;
        }
        auto target = std::make_shared<picture::Image>();
        std::string reason;
        if (!picture::mosaic::LoadTarget(bytes, *target, reason)) {
            // The loader's reason is passed through LibraryWords so it is shown translated when
            // the catalogue has it.
            error = Formatted(_("--mosaic %s: %s"), request.targetPath.c_str(),
                              LibraryWords(reason).c_str());
            return false;
        }
        request.target = std::move(target);
    }
    using picture::mosaic::FillShape;
    const std::string& fill = request.fillText;
    if (fill.empty()) {
        return true;
    }
    FillShape shape;
    if (fill == "heart") {
        shape = FillShape::Heart();
    } else if (fill == "circle") {
        shape = FillShape::Circle();
    } else if (fill == "star") {
        shape = FillShape::Star();
    } else if (fill.starts_with("text:")) {
        shape = FillShape::FromText(fill.substr(5));
    } else {
        const std::string path = fill.substr(5);
        // `bytes` is reused for the mask; it is empty here unless a target was read, and
        // ReadPictureFile refills it.
        if (!ReadWhole(path, bytes, error)) {
            return false;
        }
        auto mask = std::make_shared<picture::Image>();
        std::string reason;
        if (!picture::mosaic::LoadTarget(bytes, *mask, reason)) {
            error = Formatted(_("--fill mask:%s: %s"), path.c_str(), LibraryWords(reason).c_str());
            return false;
        }
        shape = FillShape::FromPicture(*mask);
    }
    // Checked for text and built-in shapes as well, since a text can also draw no dark pixel.
    if (shape.Empty()) {
        error = Formatted(_("--fill %s: the shape has no inside (no dark pixel)"), fill.c_str());
        return false;
    }
    request.shape = std::make_shared<const FillShape>(std::move(shape));
    return true;
}

}  // namespace cli
