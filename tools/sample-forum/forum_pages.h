#pragma once

// The generated forum's pages: member-ranking pages, member panels and the filler used by the
// test routes. Pure text work, no sockets.

#include <cstdint>
#include <string>
#include <string_view>

namespace sample_forum {

inline constexpr int kMembersPerPage = 20;

// The colour of the avatar of the member called `name` (as the ranking page carries it).
std::uint32_t MemberColour(std::string_view name);

// The raw value of `key` in the query of `target` ("" when absent), not decoded.
std::string QueryValue(std::string_view target, std::string_view key);
// %XX sequences become bytes; everything else stays as it is.
std::string PercentDecode(std::string_view text);
// A non-negative decimal number, or `fallback` when `text` is not one (or exceeds `limit`).
long long ParseCount(std::string_view text, long long fallback, long long limit);

// Page `page` (1-based) of the member ranking of `forumGbk`; pages past the last member list
// nobody.
std::string RankingPage(const std::string& forumGbk, int page, int membersPerForum);
// The panel of the member `rawName` (exactly as the query carried it), with the avatar marker.
std::string PanelPage(std::string_view rawName, std::string_view hostAndPort);
// Bytes from `offset` of the filler body served by the byte routes: plain ASCII HTML text.
void FillerBytes(std::size_t offset, char* out, std::size_t length);

}  // namespace sample_forum
