/*
 * Gives the viewer script and licence as byte views over arrays built in when MOSARO_HAS_VIEWER is
 * defined, and as empty views otherwise.
 */
#include "cli/page_viewer.h"

namespace cli {

#ifdef MOSARO_HAS_VIEWER
#include "page_viewer_bytes.inc"

std::string_view ViewerScript() {
    return {reinterpret_cast<const char*>(kViewerScriptBytes), sizeof kViewerScriptBytes};
}

std::string_view ViewerLicence() {
    return {reinterpret_cast<const char*>(kViewerLicenceBytes), sizeof kViewerLicenceBytes};
}
#else
std::string_view ViewerScript() {
    return {};
}

std::string_view ViewerLicence() {
    return {};
}
#endif

}  // namespace cli
