#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cli {

// Where the bytes written under `path` land: its links followed, its folders made canonical
// where they exist.
std::filesystem::path WhereWritten(const std::string& path);

// A file or folder name as one segment of an address, every byte an address gives a meaning
// to percent-coded.
std::string NameInAddress(const std::string& name);

// The address of the file `target` for a page saved as `page`: its path relative to the folder
// the page's bytes land in (a page or picture named through symbolic links is where its links
// lead, as it will be served), percent-coded name by name.
std::string RelativeHref(const std::string& page, const std::string& target);

// The picture's address for the page, as RelativeHref; empty when the picture is not a file a
// page can show (a terminal, a pipe or a device, such as /dev/stdout on a pipe), or not one a
// name leads to.
std::string PictureHref(const std::string& page, const std::string& picture);

// The member's home page on the forum: http://HOST/home/main?un=NAME, with NAME as the forum
// wrote it (percent-coded GBK) and every byte a query value may not hold as it stands coded,
// '#', '?', '&' and '+' included; a '%' that begins no escape is coded too. Empty for a name
// longer than a forum's names can be, or a host longer than a host's name.
std::string MemberHomeAddress(std::string_view host, std::string_view forumName);

// Whether `address` is one a page can be published at: http:// or https://, a host, and no
// byte an address may not hold (blanks, controls, quotes, angle brackets, bytes past ASCII).
bool IsPageAddress(std::string_view address);

// The relative address `relative` (a path such as RelativeHref gives, "../" steps included)
// resolved against the page address `base`: its query and fragment dropped, its last segment
// replaced, a "../" going up a folder but never above the host.
std::string ResolvedAddress(std::string_view base, std::string_view relative);

// The address with every byte an address may not hold as it stands (controls, blanks, quotes,
// angle brackets, bytes past ASCII, ...) percent-coded; '%' and the rest are kept.
std::string AddressSafe(std::string_view address);

}  // namespace cli
