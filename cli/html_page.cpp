#include "cli/html_page.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/json_text.h"

namespace cli {
namespace {

// Whether the byte may stand in an address as it is (RFC 3986's unreserved and reserved
// characters, and '%' for what is already coded).
bool KeptInAddress(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9')) {
        return true;
    }
    constexpr std::string_view kKept = "-._~:/?#[]@!$&'()*+,;=%";
    return kKept.find(char(byte)) != std::string_view::npos;
}

std::string PercentCoded(std::string_view text, std::string_view alsoCoded) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptInAddress(byte) && alsoCoded.find(c) == std::string_view::npos) {
            out += c;
        } else {
            char coded[4];
            std::snprintf(coded, sizeof coded, "%%%02X", byte);
            out += coded;
        }
    }
    return out;
}

}  // namespace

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

std::string AddressSafe(std::string_view address) {
    return PercentCoded(address, "");
}

std::string RelativeHref(const std::string& page, const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path pageFolder = fs::absolute(page, error).lexically_normal().parent_path();
    const fs::path file = fs::absolute(target, error).lexically_normal();
    const fs::path relative = file.lexically_relative(pageFolder);
    // Each name percent-coded on its own: a '%', '?', '#' or ':' in a file name is part of the
    // name, not of the address.
    std::string href;
    for (const fs::path& part : relative) {
        href += (href.empty() ? "" : "/") + PercentCoded(part.native(), "%?#[]:@!$&'()*+,;=");
    }
    return href;
}

std::string HtmlPage(std::string_view title, std::string_view pictureHref, int width, int height,
                     std::span<const FaceLink> links) {
    const std::string heading = HtmlEscaped(ValidUtf8(title));
    std::string page =
        "<!DOCTYPE html>\n"
        "<html>\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" +
        heading +
        "</title>\n"
        "<style>body { margin: 0; } img { display: block; border: 0; }</style>\n"
        "</head>\n"
        "<body>\n"
        "<img src=\"" +
        HtmlEscaped(pictureHref) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
        std::to_string(height) + "\" alt=\"" + heading +
        "\" usemap=\"#faces\">\n"
        "<map name=\"faces\">\n";
    for (const FaceLink& link : links) {
        const picture::PixelRect& r = link.face;
        const std::string name = HtmlEscaped(ValidUtf8(link.name));
        page += "<area shape=\"rect\" coords=\"" + std::to_string(r.x) + "," + std::to_string(r.y) +
                "," + std::to_string(r.x + r.width) + "," + std::to_string(r.y + r.height) + "\"";
        if (!link.address.empty()) {
            page += " href=\"" + HtmlEscaped(AddressSafe(link.address)) + "\"";
        }
        page += " title=\"" + name + "\" alt=\"" + name + "\">\n";
    }
    return page + "</map>\n</body>\n</html>\n";
}

}  // namespace cli
