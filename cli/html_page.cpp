/*
 * Builds a whole HTML page as one string from a PageContent. It writes a head with the title, the
 * description and Open Graph tags, a header with the hidden search form, and then one of three
 * bodies: a note when there is no picture, a tiled viewer with zoom buttons and a plain image in
 * noscript, or the picture in a scrolling box. The face image map and the inline page script
 * follow. Each text taken from the content is escaped with HtmlEscaped, most of them after
 * BoundedText cuts them, and the data attributes are what the script reads.
 */
#include "cli/html_page.h"

#include "cli/bounded_text.h"
#include "cli/page_assets.h"
#include "cli/page_links.h"

namespace cli {
namespace {

std::string Number(long long value) {
    return std::to_string(value);
}

// The image map of the faces: the links without script, and what the script reads.
std::string FaceMap(std::span<const FaceLink> faces) {
    std::string map = "<map name=\"faces\" id=\"faces\">\n";
    for (const FaceLink& link : faces) {
        const picture::PixelRect& r = link.face;
        const std::string name = HtmlEscaped(BoundedText(link.name, kNameCharacters));
        // Coordinates in rectangle form x1,y1,x2,y2. For example, a 50 by 50 face at (100, 200)
        // gives "100,200,150,250".
        map += "<area coords=\"" + Number(r.x) + "," + Number(r.y) + "," + Number(r.x + r.width) +
               "," + Number(r.y + r.height) + "\"";
        // With an empty address the area has no href, yet it still carries the name as its title.
        if (!link.address.empty()) {
            map += " href=\"" + HtmlEscaped(link.address) + "\"";
        }
        // A member of -1 writes no data-member.
        if (link.member >= 0) {
            map += " data-member=\"" + Number(link.member) + "\"";
        }
        map += " title=\"" + name + "\" alt=\"" + name + "\">\n";
    }
    return map + "</map>\n";
}

// alt is expected already escaped; usemap ties the image to the map named "faces".
std::string PictureTag(const PageContent& content, const std::string& alt) {
    return "<img src=\"" + HtmlEscaped(content.pictureHref) + "\" width=\"" +
           Number(content.width) + "\" height=\"" + Number(content.height) + "\" alt=\"" + alt +
           "\" usemap=\"#faces\">";
}

}  // namespace

// Maps characters one for one. Bytes from 0x80 up pass unchanged, so multibyte UTF-8 survives.
std::string HtmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // A control character has no business in a title or an address.
                if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
                    out += c;
                }
        }
    }
    return out;
}

std::string HtmlPage(const PageContent& content) {
    // Each text is cut before it is escaped, so a bound never splits a character reference.
    const std::string title = HtmlEscaped(BoundedText(content.title, kTitleCharacters));
    const std::string about = HtmlEscaped(BoundedText(content.about, kTitleCharacters));
    const std::string picture = HtmlEscaped(content.pictureHref);
    const std::string size = Number(content.width) + " × " + Number(content.height);
    // An empty pictureHref shows the note instead of the picture. Tiling needs both a picture and
    // a tile pyramid.
    const bool shown = !content.pictureHref.empty();
    const bool tiled = shown && content.tiles != nullptr;

    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"zh-CN\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        title + "</title>\n<meta name=\"description\" content=\"" + about +
        "\">\n"
        "<meta property=\"og:type\" content=\"website\">\n"
        "<meta property=\"og:title\" content=\"" +
        title + "\">\n<meta property=\"og:description\" content=\"" + about + "\">\n";
    // Link previews (chats, social sites) need absolute addresses; without the page's own
    // address the picture's is relative, which some of them follow.
    if (!content.pageAddress.empty()) {
        page += "<meta property=\"og:url\" content=\"" + HtmlEscaped(content.pageAddress) + "\">\n";
    }
    if (shown) {
        // With a page address the picture's address is resolved against it first and escaped
        // after.
        const std::string image =
            content.pageAddress.empty()
                ? picture
                : HtmlEscaped(ResolvedAddress(content.pageAddress, content.pictureHref));
        page += "<meta property=\"og:image\" content=\"" + image +
                "\">\n<meta property=\"og:image:width\" content=\"" + Number(content.width) +
                "\">\n<meta property=\"og:image:height\" content=\"" + Number(content.height) +
                "\">\n<meta property=\"og:image:alt\" content=\"" + title + "\">\n";
    }
    page += "<style>\n" + std::string(PageStyle()) +
            "</style>\n"
            // Without script the image map does the linking, and it knows only the picture's
            // own pixels: the picture keeps its size and scrolls in its box.
            "<noscript><style>#picture{overflow-x:auto}#picture>img{max-width:none}</style>"
            "</noscript>\n"
            "</head>\n"
            "<body>\n"
            "<header>\n"
            "<h1>" +
            title + "</h1>\n<p class=\"about\">";
    // The default title already begins with the forum and the count.
    const bool aboutInTitle = content.title.starts_with(content.about);
    if (!aboutInTitle) {
        page += about;
    }
    if (shown) {
        page += std::string(aboutInTitle ? "" : " · ") + "<a href=\"" + picture + "\">原图 " +
                size + "</a>";
    }
    page +=
        "</p>\n"
        "<form id=\"search\" role=\"search\" hidden>"
        "<input type=\"search\" id=\"find\" placeholder=\"找会员\" aria-label=\"找会员\" "
        "autocomplete=\"off\" enterkeyhint=\"search\"><output id=\"found\" for=\"find\" "
        "aria-live=\"polite\"></output></form>\n"
        "</header>\n"
        "<main>\n";
    // Both the viewer and the picture box carry the picture's size.
    const std::string dataSize = " data-width=\"" + Number(content.width) + "\" data-height=\"" +
                                 Number(content.height) + "\"";
    if (!shown) {
        // The note is cut to 1000 characters.
        page +=
            "<p class=\"note\">" + HtmlEscaped(BoundedText(content.pictureNote, 1000)) + "</p>\n";
    } else if (tiled) {
        // Inside noscript the tiled page keeps a plain image, so the image map still works without
        // script.
        const TilePyramid& tiles = *content.tiles;
        page += "<div id=\"viewer\"" + dataSize + " data-tiles=\"" + HtmlEscaped(tiles.tilesHref) +
                "\" data-format=\"" + HtmlEscaped(tiles.format) + "\" data-tile-size=\"" +
                Number(tiles.tileSize) + "\" data-overlap=\"" + Number(tiles.overlap) +
                "\"></div>\n"
                "<div class=\"zoom\" id=\"zoom\" hidden><button type=\"button\" data-zoom=\"out\" "
                "aria-label=\"缩小\">−</button><button type=\"button\" data-zoom=\"home\" "
                "aria-label=\"全图\">全图</button><button type=\"button\" data-zoom=\"in\" "
                "aria-label=\"放大\">+</button></div>\n"
                "<noscript><div class=\"plain\">" +
                PictureTag(content, title) + "</div></noscript>\n";
    } else {
        page += "<div id=\"picture\"" + dataSize + ">" + PictureTag(content, title) + "</div>\n";
    }
    // The map is written in every case, even when no picture is shown.
    page += FaceMap(content.faces) + "</main>\n";
    if (tiled) {
        // The viewer's script is loaded only for a tiled picture, ahead of the inline script.
        page += "<script src=\"" + HtmlEscaped(content.tiles->viewerHref) + "\"></script>\n";
    }
    return page + "<script>\n" + std::string(PageScript()) + "</script>\n</body>\n</html>\n";
}

}  // namespace cli
