#pragma once

#include <string_view>

namespace cli {

// The page's style sheet.
std::string_view PageStyle();

// The page's script: it reads the faces from the image map and lays links over the picture that
// follow its displayed size (or over the zoomable tiles), names the face under the pointer or
// finger, and finds members by any part of their names. It only ever sets names as text.
std::string_view PageScript();

}  // namespace cli
