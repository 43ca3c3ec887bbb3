#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "picture/style/styled_layout.h"
#include "picture/write/picture_writer.h"

namespace cli {

// The look a run asks for: the plain grid (byte for byte the preview's picture) unless some
// style option was given, then the styled layout.
struct StyleRequest {
    enum class Title { None, Default, Given };

    bool styled = false;
    picture::CollageStyle style;  // everything but the title, which waits for the run's facts
    Title title = Title::None;
    std::string titleText;  // with Title::Given, UTF-8 as typed
};

// The style options as they are read, in order: each one overrides what came before it.
struct StyleDraft {
    bool given = false;
    bool names = false;
    StyleRequest::Title title = StyleRequest::Title::None;
    std::string titleText;
    std::optional<int> gap, margin;  // none: 0, or a tenth of the face after --style poster
    bool tenthGap = false, tenthMargin = false;
    picture::Rgb background{255, 255, 255};
    picture::FaceShape shape = picture::FaceShape::Square;
    picture::MissingFace missing = picture::MissingFace::White;
    picture::FaceFit fit = picture::FaceFit::Cover;
    picture::RowAlign align = picture::RowAlign::Centre;
    std::optional<int> width;
};

enum class StyleOptionRead { NotAStyleOption, Read, Bad };

// Reads the style option at args[i], if it is one, into `draft`, moving i past a value it takes.
// --title takes the next argument as its text unless that begins with "-"; --title=TEXT always.
StyleOptionRead ReadStyleOption(std::span<const std::string_view> args, std::size_t& i,
                                StyleDraft& draft, std::string& error);

// Completes the request from the draft, --per-row (a number or "auto") and --size, both already
// checked to be numbers where they must be. False with `error` for a combination that makes no
// sense.
bool FinishStyle(const StyleDraft& draft, std::string_view perRowText, int size,
                 StyleRequest& request, std::string& error);

// The refusal of a styled picture no layout can hold even for one face (a gap, margin or width
// with which no face fits, a picture past the pixel limit); empty when it can be made. Names
// and titles need the fonts, whose set-up can take long or block (a FIFO among the font files):
// asked only once a stop or the deadline can end the run.
std::string OneFaceRefusal(const StyleRequest& request);

// A colour as #rrggbb or rrggbb (hexadecimal, either case).
std::optional<picture::Rgb> ParseColour(std::string_view text);

// The request's style with its title: the text given, or `defaultTitle` when the default line
// was asked for.
picture::CollageStyle StyleWithTitle(const StyleRequest& request, std::string_view defaultTitle);

// The local date today.
std::chrono::year_month_day Today();

// The style's refusal for `count` members, all with avatars, or the format's for the picture
// they make; empty when the picture can be made.
std::string StyledPictureRefusal(const picture::CollageStyle& style, std::size_t count,
                                 picture::PictureFormat format);

}  // namespace cli
