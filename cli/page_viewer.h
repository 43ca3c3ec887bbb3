#pragma once

#include <string_view>

namespace cli {

// The zoom viewer's script (OpenSeadragon, from npm as scripts/install-deps installs it) and its
// licence, as built into the program; both empty when it was built without them.
std::string_view ViewerScript();
std::string_view ViewerLicence();

}  // namespace cli
