#include "cli/page_links.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "picture/write/save_file.h"
#include "web/url_coding.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// A name as the forum wrote it, percent-coded, is at most three times this long.
constexpr std::size_t kForumNameBytes = 1024;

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

void AppendCoded(std::string& out, unsigned char byte) {
    char coded[4];
    std::snprintf(coded, sizeof coded, "%%%02X", byte);
    out += coded;
}

std::string PercentCoded(std::string_view text, std::string_view alsoCoded) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (KeptInAddress(byte) && alsoCoded.find(c) == std::string_view::npos) {
            out += c;
        } else {
            AppendCoded(out, byte);
        }
    }
    return out;
}

}  // namespace

fs::path WhereWritten(const std::string& path) {
    std::error_code error;
    fs::path landing = fs::absolute(path, error);
    picture::FollowLinks(landing);
    // A folder yet to be made is taken as named.
    const fs::path folder = fs::weakly_canonical(landing.parent_path(), error);
    return (error ? landing.parent_path().lexically_normal() : folder) / landing.filename();
}

std::string NameInAddress(const std::string& name) {
    // A '%', '?', '#' or ':' in a file name is part of the name, not of the address.
    return PercentCoded(name, "%?#[]:@!$&'()*+,;=");
}

std::string AddressSafe(std::string_view address) {
    return PercentCoded(address, "");
}

std::string RelativeHref(const std::string& page, const std::string& target) {
    const fs::path relative =
        WhereWritten(target).lexically_relative(WhereWritten(page).parent_path());
    std::string href;
    for (const fs::path& part : relative) {
        href += (href.empty() ? "" : "/") + NameInAddress(part.native());
    }
    return href;
}

std::string PictureHref(const std::string& page, const std::string& picture) {
    // Where the links lead must be a file by that name: /dev/stdout on a file that the picture
    // replaced leads to the old file's "(deleted)" name.
    struct stat info {};
    if (::stat(picture.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::stat(WhereWritten(picture).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    return RelativeHref(page, picture);
}

std::string MemberHomeAddress(std::string_view host, std::string_view forumName) {
    // A host name has at most 253 bytes, and a port 6 more.
    if (forumName.size() > kForumNameBytes || host.size() > 259) {
        return {};
    }
    std::string name;
    for (std::size_t i = 0; i < forumName.size(); ++i) {
        const auto byte = static_cast<unsigned char>(forumName[i]);
        const bool escape = byte == '%' && i + 2 < forumName.size() &&
                            web::HexValue(static_cast<unsigned char>(forumName[i + 1])) >= 0 &&
                            web::HexValue(static_cast<unsigned char>(forumName[i + 2])) >= 0;
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain || escape) {
            name += char(byte);
        } else {
            AppendCoded(name, byte);
        }
    }
    return AddressSafe("http://" + std::string(host) + "/home/main?un=") + name;
}

bool IsPageAddress(std::string_view address) {
    constexpr std::size_t kLongestAddress = 2000;
    std::string_view rest = address;
    if (rest.starts_with("https://")) {
        rest.remove_prefix(8);
    } else if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else {
        return false;
    }
    const std::size_t hostEnd = rest.find_first_of("/?#");
    if (address.size() > kLongestAddress || hostEnd == 0 || rest.empty()) {
        return false;
    }
    for (const char c : address) {
        // Quotes and apostrophes are kept out too: the address goes into the page's markup.
        if (!KeptInAddress(static_cast<unsigned char>(c)) || c == '\'') {
            return false;
        }
    }
    return true;
}

std::string ResolvedAddress(std::string_view base, std::string_view relative) {
    base = base.substr(0, base.find_first_of("?#"));
    const std::size_t scheme = base.find("://");
    const std::size_t pathStart = base.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    std::string folder(pathStart == std::string_view::npos
                           ? std::string(base) + "/"
                           : std::string(base.substr(0, base.rfind('/') + 1)));
    const std::size_t root = pathStart == std::string_view::npos ? folder.size() - 1 : pathStart;
    while (relative.starts_with("../") || relative.starts_with("./")) {
        if (relative.starts_with("./")) {
            relative.remove_prefix(2);
            continue;
        }
        relative.remove_prefix(3);
        if (folder.size() - 1 > root) {
            folder.erase(folder.rfind('/', folder.size() - 2) + 1);
        }
    }
    return folder + std::string(relative);
}

}  // namespace cli
