#pragma once

#include <span>
#include <string>
#include <string_view>

#include "picture/style/styled_layout.h"

namespace cli {

// One face of the picture as the page links it.
struct FaceLink {
    picture::PixelRect face;
    std::string name;     // UTF-8, the area's title
    std::string address;  // where the face leads; empty: nowhere
};

// A web page that shows the picture at `pictureHref` (width x height pixels, at the page's top
// left corner) with an image map of one rectangle per face. Every text is escaped for HTML.
std::string HtmlPage(std::string_view title, std::string_view pictureHref, int width, int height,
                     std::span<const FaceLink> links);

// The address of the file `target` for a page saved as `page`: its path relative to the page's
// folder, made from the names as given (links not followed, as a browser resolves it),
// percent-coded where an address may not hold a byte.
std::string RelativeHref(const std::string& page, const std::string& target);

// The address with every byte an address may not hold as it stands (controls, blanks, quotes,
// angle brackets, bytes past ASCII, ...) percent-coded; '%' and the rest are kept.
std::string AddressSafe(std::string_view address);

// The text with & < > " ' written as character references and control characters left out.
std::string HtmlEscaped(std::string_view text);

}  // namespace cli
