#include "cli/bounded_text.h"

#include "cli/json_text.h"

namespace cli {

std::string BoundedText(std::string_view text, std::size_t characters, bool* cut) {
    // A hostile text may be megabytes long: no more of it is made valid than can be kept (each
    // character takes at most 4 bytes, or 3 as U+FFFD).
    const std::string valid = ValidUtf8(text.substr(0, 4 * (characters + 1)));
    std::size_t count = 0;
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if ((static_cast<unsigned char>(valid[i]) & 0xC0) == 0x80) {
            continue;
        }
        if (count == characters) {
            if (cut) {
                *cut = true;
            }
            return valid.substr(0, i) + "…";
        }
        ++count;
    }
    if (cut) {
        *cut = false;
    }
    return valid;
}

}  // namespace cli
