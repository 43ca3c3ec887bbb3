#pragma once

// Checks and clean-up applied to every address before it goes out in a request. Internal to web/.

#include "web/text.h"

namespace web {

// True when `url` names a scheme ("name://" at its very start) other than http or https.
bool HasForeignScheme(std::string_view url);
// Bytes that cannot stand in a request line (space, control characters, DEL, bytes of 0x80 or
// more) become %XX, so text taken from a page can never add a header or break the request.
Text EscapeRequestBytes(std::string_view url);

}  // namespace web
