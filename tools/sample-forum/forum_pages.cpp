/*
 * Generates the sample forum's pages as text, all derived from hashes, so the same inputs always
 * give the same output. A forum name hashed with FNV-1a seeds its member list: MemberAt builds
 * each name from that hash and the member's index, and MemberColour hashes the name to the avatar
 * colour. RankingPage lists twenty of these members per page. PanelPage shows one member with an
 * avatar link built from the same colour. The query helpers pick out and decode request
 * parameters, and FillerBytes gives any slice of an endlessly repeating body.
 */
#include "tools/sample-forum/forum_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tools/sample-forum/sample_forum.h"

namespace sample_forum {
namespace {

// GBK bytes of a few common family and given names.
constexpr std::array<std::string_view, 6> kFamilyNames = {"\xD5\xC5", "\xC0\xEE", "\xCD\xF5",
                                                          "\xD5\xD4", "\xC1\xF5", "\xB3\xC2"};
constexpr std::array<std::string_view, 8> kGivenNames = {
    "\xC8\xFD", "\xCB\xC4", "\xCE\xE5", "\xC1\xF9", "\xC3\xF7", "\xBB\xAA", "\xB7\xBC", "\xCE\xB0"};

// This is 32-bit FNV-1a with its standard offset basis and prime.
std::uint32_t Fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : text) {
        hash = (hash ^ byte) * 16777619u;
    }
    return hash;
}

// Every byte is escaped, letters included: "ab" becomes "%61%62", so the result is plain ASCII
// whatever the input bytes.
std::string PercentEncodeAll(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char byte : bytes) {
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// Only <, >, & and " are replaced; all other bytes, GBK ones included, pass through unchanged.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The colour is masked to 24 bits and written as six upper-case digits padded with zeros, so 0xABC
// gives "000ABC"; the buffer holds the six digits and the terminator.
std::string Hex6(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Returns the digit's value, or -1 for anything that is not a hexadecimal digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Member `index` (0-based) of the forum whose name hashes to `forumHash`.
Member MemberAt(std::uint32_t forumHash, int index) {
    std::string name;
    // Even indices get ASCII names from the last four hex digits of the forum hash: for a hash
    // whose low 24 bits are 0x12ABCD, member 4 is "fan_ABCD_4".
    if (index % 2 == 0) {
        name = "fan_" + Hex6(forumHash).substr(2) + "_" + std::to_string(index);
    } else {
        // Odd indices take a family name at pick % 6 and a given name at (pick / 6) % 8, then
        // percent-encode those GBK bytes and append the index, which keeps names unique when a
        // pair repeats.
        const std::uint32_t pick = forumHash + static_cast<std::uint32_t>(index);
        std::string gbk{kFamilyNames[pick % kFamilyNames.size()]};
        gbk += kGivenNames[(pick / kFamilyNames.size()) % kGivenNames.size()];
        name = PercentEncodeAll(gbk) + std::to_string(index);
    }
    // The name's colour is split, high byte first, into the three bytes stored with the name.
    const std::uint32_t rgb = MemberColour(name);
    return {std::move(name), static_cast<std::uint8_t>(rgb >> 16),
            static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

}  // namespace

std::vector<Member> Members(const std::string& forumGbk, int count) {
    std::vector<Member> members;
    // Each member depends only on the forum hash and its index, so this list matches what
    // RankingPage shows for the same forum; a count of zero or less gives an empty list.
    const std::uint32_t forumHash = Fnv1a(forumGbk);
    for (int i = 0; i < count; ++i)
        members.push_back(MemberAt(forumHash, i));
    return members;
}

std::uint32_t MemberColour(std::string_view name) {
    return Fnv1a(name) & 0xFFFFFF;
}

std::string QueryValue(std::string_view target, std::string_view key) {
    const auto query = target.find('?');
    if (query == std::string_view::npos)
        return {};
    std::string_view rest = target.substr(query + 1);
    while (!rest.empty()) {
        // A pair runs to the next '&' or to the end, and remove_prefix is capped at the size so
        // the last pair ends the loop. For "/f?kw=x&pn=3" and the key "pn" this returns "3"; a key
        // without '=' is skipped, and "pn=" gives "".
        const auto end = std::min(rest.find('&'), rest.size());
        const std::string_view pair = rest.substr(0, end);
        if (pair.size() > key.size() && pair.substr(0, key.size()) == key &&
            pair[key.size()] == '=') {
            return std::string(pair.substr(key.size() + 1));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return {};
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' counts only when two hex digits follow it. Otherwise, as with "%4G" or a '%' at
        // the very end, the bytes are copied unchanged; '+' is never turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

long long ParseCount(std::string_view text, long long fallback, long long limit) {
    // At most 18 digits keeps the value below 10^18, so it never overflows a long long before the
    // limit check; "007" gives 7.
    if (text.empty() || text.size() > 18)
        return fallback;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + (c - '0');
    }
    return value > limit ? fallback : value;
}

std::string RankingPage(const std::string& forumGbk, int page, int membersPerForum) {
    const std::string forum = EscapeHtml(forumGbk);
    std::string html;
    html.reserve(8192);
    html +=
        "<!DOCTYPE html>\r\n<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=gbk\"><title>";
    html += forum;
    html +=
        "\xB0\xC9\xBB\xE1\xD4\xB1\xC5\xC5\xD0\xD0</title>\r\n"  // "吧会员排行"
        "<link rel=\"stylesheet\" href=\"/static/furank.css\"></head>\r\n<body>\r\n"
        "<div class=\"forum_title\"><a href=\"/f?kw=";
    html += PercentEncodeAll(forumGbk);
    html += "\">" + forum + "\xB0\xC9</a></div>\r\n<table class=\"drl_list\">\r\n";
    const std::uint32_t forumHash = Fnv1a(forumGbk);
    // Page p starts at member (p - 1) * 20, so page 3 lists members 40 to 59, or fewer if the
    // forum is smaller. Pages below 1 list nobody, because the loop requires page >= 1.
    const long long first = (static_cast<long long>(page) - 1) * kMembersPerPage;
    for (long long i = std::max(0LL, first);
         page >= 1 && i < first + kMembersPerPage && i < membersPerForum; ++i) {
        const Member member = MemberAt(forumHash, static_cast<int>(i));
        const std::string shown = PercentDecode(member.name);
        // Links and the username attribute carry the percent-encoded name, while the visible text
        // shows it decoded and HTML-escaped; the experience column counts down from 1000 by index.
        html += "<tr class=\"drl_list_item\"><td class=\"drl_item_index\">" +
                std::to_string(i + 1) +
                "</td><td class=\"drl_item_name\"><a class=\"drl_item_card j_user_card\" "
                "href=\"/home/main?un=" +
                member.name + "&fr=furank\" target=\"_blank\" username=\"" + member.name + "\">" +
                EscapeHtml(shown) + "</a></td><td class=\"drl_item_exp\"><span>" +
                std::to_string(1000 - i) + "</span></td></tr>\r\n";
    }
    html += "</table>\r\n<div class=\"pagination\">";
    // The page count rounds up, so 45 members give 3 pages; at most ten page links are written.
    const int pages = (membersPerForum + kMembersPerPage - 1) / kMembersPerPage;
    for (int p = 1; p <= pages && p <= 10; ++p) {
        html += "<a href=\"/f/like/furank?kw=" + PercentEncodeAll(forumGbk) +
                "&pn=" + std::to_string(p) + "\">" + std::to_string(p) + "</a> ";
    }
    html +=
        "</div>\r\n<div class=\"footer\">&copy;2026 Mosaro sample forum</div>\r\n"
        "</body></html>\r\n";
    return html;
}

std::string PanelPage(std::string_view rawName, std::string_view hostAndPort) {
    std::string html = "<div class=\"panel_content\">";
    if (!rawName.empty()) {
        const std::string name{rawName};
        // The avatar address uses the colour of the name exactly as received, so it matches the
        // ranking page when the name is copied from there. The link always ends in ".jpg",
        // whatever format the avatar is served in.
        html += "<a href=\"/home/main?un=" + EscapeHtml(name) +
                "\" target=\"_blank\"><img class=\"head_img\" src=\"http://" +
                std::string(hostAndPort) + "/avatar/" + Hex6(MemberColour(name)) +
                ".jpg\"></a><div class=\"panel_name\">" + EscapeHtml(PercentDecode(name)) +
                "</div>";
    }
    html += "<div class=\"panel_stat\">\xB7\xA2\xCC\xF9 42</div></div>\r\n";  // "发帖"
    return html;
}

void FillerBytes(std::size_t offset, char* out, std::size_t length) {
    static constexpr std::string_view kLine =
        "<p>The quick brown fox jumps over the lazy dog; 0123456789.</p>\r\n";
    for (std::size_t i = 0; i < length; ++i) {
        // The byte at body position k is kLine[k % size], so slices fetched at any offsets join
        // into the same repeating text.
        out[i] = kLine[(offset + i) % kLine.size()];
    }
}

}  // namespace sample_forum
