#pragma once

#include <span>
#include <string>
#include <string_view>

#include "picture/style/styled_layout.h"

namespace cli {

// One face of the picture as the page links it.
struct FaceLink {
    picture::PixelRect face;
    std::string name;     // UTF-8, shown on the face and found by the search
    std::string address;  // where the face leads, made safe for an address; empty: nowhere
    int member = -1;      // a face drawn in several cells: its member, the same in every cell
};

// The picture cut into a pyramid of tiles (Deep Zoom's layout) and the viewer that shows it.
struct TilePyramid {
    std::string tilesHref;  // the folder of the levels, ending in '/'
    std::string format;     // the tiles' file extension, "jpeg"
    int tileSize = 0;
    int overlap = 0;
    std::string viewerHref;  // the viewer's script
};

// What the page shows.
struct PageContent {
    std::string title;        // UTF-8: the picture's title, in the head and above the picture
    std::string about;        // UTF-8: the forum and the count, under the title
    std::string pictureHref;  // empty: the picture is no file the page can show
    std::string pictureNote;  // UTF-8, said instead when there is no picture to show
    int width = 0;            // the picture's size in pixels
    int height = 0;
    std::span<const FaceLink> faces;
    const TilePyramid* tiles = nullptr;  // none: the picture is shown whole
    std::string pageAddress;             // where the page will be published: absolute link previews
};

// A page for any screen: the picture centred and scaled to fit, each face a link that follows
// the displayed size, the name shown under the pointer or finger, a search by any part of a name,
// and Open Graph tags. Without script the faces are a plain image map over the picture at its
// own size. Every text is cut to a bound and escaped for HTML.
std::string HtmlPage(const PageContent& content);

// The text with & < > " ' written as character references and control characters left out.
std::string HtmlEscaped(std::string_view text);

}  // namespace cli
