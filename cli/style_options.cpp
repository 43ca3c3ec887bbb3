/*
 * Reads the style options of the command line into a StyleDraft, one argument at a time, and then
 * turns the finished draft into a StyleRequest. ReadStyleOption splits each argument at its first
 * '=' and passes the name and value to Apply, which checks the value and writes the draft field.
 * Options apply in order, so a later one overrides an earlier one, including each part that
 * --style poster set. FinishStyle must run after every argument is read: it checks --width against
 * --per-row, fills a CollageStyle and turns tenth-of-face spacing into pixels once the face size
 * is known. OneFaceRefusal, StyleWithTitle and StyledPictureRefusal then use the request to check
 * sizes and to attach the title.
 */
#include "cli/style_options.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <vector>

#include "cli/message_words.h"
#include "cli/styled_refusal_words.h"
#include "cli/translation.h"
#include "web/url_coding.h"

namespace cli {
namespace {

using picture::FaceShape;
using picture::MissingFace;

// Upper bound for every pixel value read here (--gap, --margin, --width): Pixels refuses anything
// above it.
constexpr int kMaxSide = 32627;

// Parses a whole decimal number with nothing after it, within [low, kMaxSide]. A leading '-' is
// refused explicitly, and '+', spaces or "12px" fail because from_chars must consume the whole
// text. Example: "0" with low 1 gives nullopt, "40" with low 0 gives 40, and "99999" either
// overflows or exceeds the bound and gives nullopt.
std::optional<int> Pixels(std::string_view text, int low) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The empty check comes before text[0], so an empty value never reads past its end.
    if (text.empty() || text[0] == '-' || error != std::errc() ||
        end != text.data() + text.size() || value < low || value > kMaxSide) {
        return std::nullopt;
    }
    return value;
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view candidate : names) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

// Applies an option that takes a value; false with `error` for a bad one.
bool Apply(std::string_view name, std::string_view value, StyleDraft& draft, std::string& error) {
    // A std::string copy of the value for the messages' %s, which needs a null-terminated text
    // that a string_view does not promise.
    const std::string quoted = std::string(value);
    // Both options share one branch, and the conditional picks the field as an lvalue. Clearing
    // the tenth flag lets an explicit number override an earlier --style poster.
    if (name == "--gap" || name == "--margin") {
        const auto pixels = Pixels(value, 0);
        if (!pixels) {
            error = Formatted(_("%s must be a whole number of pixels from 0 to %d, not %s"),
                              std::string(name).c_str(), int(kMaxSide), quoted.c_str());
            return false;
        }
        (name == "--gap" ? draft.gap : draft.margin) = *pixels;
        (name == "--gap" ? draft.tenthGap : draft.tenthMargin) = false;
    } else if (name == "--width") {
        // An explicit width starts at 1 because FinishStyle reads a style.width of 0 as no width
        // given.
        const auto pixels = Pixels(value, 1);
        if (!pixels) {
            error = Formatted(_("--width must be a whole number of pixels from 1 to %d, not %s"),
                              int(kMaxSide), quoted.c_str());
            return false;
        }
        draft.width = *pixels;
    } else if (name == "--background") {
        const auto colour = ParseColour(value);
        if (!colour) {
            error = Formatted(_("--background takes a colour as #rrggbb (hexadecimal), not %s"),
                              quoted.c_str());
            return false;
        }
        draft.background = *colour;
    } else if (name == "--shape") {
        if (value == "square") {
            draft.shape = FaceShape::Square;
        } else if (value == "rounded") {
            draft.shape = FaceShape::Rounded;
        } else if (value == "circle") {
            draft.shape = FaceShape::Circle;
        } else {
            error = Formatted(_("--shape takes square, rounded or circle, not %s"), quoted.c_str());
            return false;
        }
    } else if (name == "--missing") {
        if (value == "white") {
            draft.missing = MissingFace::White;
        } else if (value == "placeholder") {
            draft.missing = MissingFace::Placeholder;
        } else if (value == "leave-out") {
            draft.missing = MissingFace::LeaveOut;
        } else {
            error = Formatted(_("--missing takes white, placeholder or leave-out, not %s"),
                              quoted.c_str());
            return false;
        }
    } else if (name == "--fit") {
        if (value == "cover") {
            draft.fit = picture::FaceFit::Cover;
        } else if (value == "contain") {
            draft.fit = picture::FaceFit::Contain;
        } else if (value == "stretch") {
            draft.fit = picture::FaceFit::Stretch;
        } else {
            error = Formatted(_("--fit takes cover, contain or stretch, not %s"), quoted.c_str());
            return false;
        }
    } else if (name == "--align") {
        // Both spellings select Centre.
        if (value == "center" || value == "centre") {
            draft.align = picture::RowAlign::Centre;
        } else if (value == "left") {
            draft.align = picture::RowAlign::Left;
        } else {
            error = Formatted(_("--align takes center or left, not %s"), quoted.c_str());
            return false;
        }
    } else if (name == "--style") {
        if (value != "poster") {
            error = Formatted(_("--style takes poster, not %s"), quoted.c_str());
            return false;
        }
        // Names, the default title, a tenth of the face between faces and round the picture,
        // rounded faces and drawn placeholders; any option after it overrides its part.
        draft.names = true;
        // The text is cleared so that a --title given earlier does not linger under the default
        // title.
        draft.title = StyleRequest::Title::Default;
        draft.titleText.clear();
        // The numbers are reset so the tenth flags take effect; a later --gap or --margin sets its
        // number and clears its flag again.
        draft.gap.reset();
        draft.margin.reset();
        draft.tenthGap = draft.tenthMargin = true;
        draft.shape = FaceShape::Rounded;
        draft.missing = MissingFace::Placeholder;
    } else if (name == "--title") {
        // Reached by --title= with nothing after it, or by an empty next argument; an empty given
        // title is refused rather than taken as the default.
        if (value.empty()) {
            error =
                _("--title= needs a text (--title alone gives the default line, --no-title none)");
            return false;
        }
        draft.title = StyleRequest::Title::Given;
        draft.titleText = quoted;
    }
    // A name not handled above counts as success, but ReadStyleOption only calls Apply with names
    // that are handled here.
    return true;
}

}  // namespace

// Accepts an optional leading '#' and then exactly six hex digits. Each pair becomes one channel
// as high*16+low, so "#ff8000" gives 255, 128, 0. A negative HexValue for any byte refuses the
// whole colour.
std::optional<picture::Rgb> ParseColour(std::string_view text) {
    if (text.starts_with('#')) {
        text.remove_prefix(1);
    }
    if (text.size() != 6) {
        return std::nullopt;
    }
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = web::HexValue(static_cast<unsigned char>(text[2 * i]));
        const int low = web::HexValue(static_cast<unsigned char>(text[2 * i + 1]));
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[i] = high * 16 + low;
    }
    return picture::Rgb{std::uint8_t(channels[0]), std::uint8_t(channels[1]),
                        std::uint8_t(channels[2])};
}

// Returns NotAStyleOption without touching i or the draft, so the caller can try its other
// options. Returns Read with i on the last argument it consumed, and Bad with error set. Only the
// part before '=' is matched, so --gap=5 and --gap 5 read the same. For example, args
// {"--gap","5"} at i 0 reads "5" and leaves i at 1.
StyleOptionRead ReadStyleOption(std::span<const std::string_view> args, std::size_t& i,
                                StyleDraft& draft, std::string& error) {
    const std::string_view arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string_view name = arg.substr(0, equals);
    const bool hasValue = equals != std::string_view::npos;

    // For these flags a value after '=' is an error rather than being ignored. --no-title also
    // clears any text given earlier.
    if (IsOneOf(name, {"--names", "--no-title"})) {
        if (hasValue) {
            error = Formatted(_("%s takes no value"), std::string(name).c_str());
            return StyleOptionRead::Bad;
        }
        if (name == "--names") {
            draft.names = true;
        } else {
            draft.title = StyleRequest::Title::None;
            draft.titleText.clear();
        }
    } else if (name == "--title") {
        // The text is optional: taken from the next argument only when that cannot be an option.
        if (hasValue) {
            if (!Apply(name, arg.substr(equals + 1), draft, error)) {
                return StyleOptionRead::Bad;
            }
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
            if (!Apply(name, args[++i], draft, error)) {
                return StyleOptionRead::Bad;
            }
        } else {
            draft.title = StyleRequest::Title::Default;
            draft.titleText.clear();
        }
    } else if (IsOneOf(name, {"--gap", "--margin", "--width", "--background", "--shape",
                              "--missing", "--fit", "--align", "--style"})) {
        std::string_view value;
        if (hasValue) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = Formatted(_("%s needs a value"), std::string(name).c_str());
            return StyleOptionRead::Bad;
        }
        if (!Apply(name, value, draft, error)) {
            return StyleOptionRead::Bad;
        }
    } else {
        return StyleOptionRead::NotAStyleOption;
    }
    // Set for every option read, even one that restores a default value, so any style option makes
    // the run styled.
    draft.given = true;
    return StyleOptionRead::Read;
}

// An empty perRowText means --per-row was not given, and --width is allowed only with auto or with
// no --per-row. The request is reset first so that nothing from an earlier request survives. When
// no style option and no --per-row auto were given, it stays the plain, unstyled request.
bool FinishStyle(const StyleDraft& draft, std::string_view perRowText, int size,
                 StyleRequest& request, std::string& error) {
    const bool autoPerRow = perRowText == "auto";
    if (draft.width && !perRowText.empty() && !autoPerRow) {
        error = Formatted(_("--width applies to --per-row auto, not --per-row %s"),
                          std::string(perRowText).c_str());
        return false;
    }
    request = {};
    request.styled = draft.given || autoPerRow;
    if (!request.styled) {
        return true;
    }
    picture::CollageStyle& style = request.style;
    style.faceSize = size;
    // --width alone means as many faces a row as fit it.
    if (autoPerRow || (draft.width && perRowText.empty())) {
        style.perRow = 0;
    } else {
        // Without --per-row the styled layout puts 10 faces in a row; otherwise this relies on the
        // caller having checked that the text is a number.
        style.perRow = perRowText.empty() ? 10 : std::stoi(std::string(perRowText));
    }
    style.width = draft.width.value_or(0);
    style.names = draft.names;
    // Tenth flags resolve here by integer division: a size of 128 gives a gap of 12. A gap with no
    // number and no flag gives 0.
    style.gap = draft.tenthGap ? size / 10 : draft.gap.value_or(0);
    style.margin = draft.tenthMargin ? size / 10 : draft.margin.value_or(0);
    // Names make rows of text between the rows of faces: the sides are given at least that room.
    if (!draft.margin && draft.names) {
        style.margin = std::max(style.margin, style.gap);
    }
    style.background = draft.background;
    style.shape = draft.shape;
    style.missing = draft.missing;
    style.fit = draft.fit;
    style.align = draft.align;
    request.title = draft.title;
    request.titleText = draft.titleText;
    return true;
}

// Unstyled runs are never refused here. The style is measured for a single face, so only a style
// that fails even then is refused.
std::string OneFaceRefusal(const StyleRequest& request) {
    if (!request.styled) {
        return {};
    }
    picture::CollageStyle style = request.style;
    // A stand-in title, so that the band is counted in the size check.
    if (request.title != StyleRequest::Title::None) {
        style.title = request.titleText;
    }
    return StyledRefusalWords(picture::MeasureStyled(style, 1));
}

picture::CollageStyle StyleWithTitle(const StyleRequest& request, std::string_view defaultTitle) {
    picture::CollageStyle style = request.style;
    if (request.title == StyleRequest::Title::Given) {
        style.title = request.titleText;
    } else if (request.title == StyleRequest::Title::Default) {
        style.title = std::string(defaultTitle);
    }
    return style;
}

// Converts the offsets of struct tm: tm_year counts from 1900, tm_mon from 0 and tm_mday from 1.
// localtime_r fills the local struct rather than shared static storage.
std::chrono::year_month_day Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                       std::chrono::month(unsigned(local.tm_mon + 1)),
                                       std::chrono::day(unsigned(local.tm_mday))};
}

// The arithmetic check for count faces comes first. If it passes, only WebP needs a real layout,
// built from count members with empty names, to learn the picture's width and height for
// SizeRefusal.
std::string StyledPictureRefusal(const picture::CollageStyle& style, std::size_t count,
                                 picture::PictureFormat format) {
    if (const picture::StyledRefusal refusal = picture::MeasureStyled(style, count)) {
        return StyledRefusalWords(refusal);
    }
    // Only WebP holds less than any picture: its sides need the layout itself.
    if (format != picture::PictureFormat::Webp) {
        return {};
    }
    const std::vector<picture::StyledMember> members(count, picture::StyledMember{"", 1});
    picture::StyledRefusal refusal;
    const picture::StyledLayout layout = picture::LayOutStyled(style, members, refusal);
    // A refusal from the layout comes first; otherwise SizeRefusal decides for the format's own
    // limits on those sides.
    return refusal ? StyledRefusalWords(refusal) : SizeRefusal(format, layout.width, layout.height);
}

}  // namespace cli
