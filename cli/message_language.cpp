#include "cli/message_language.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDomain = "mosaro-collage";

// What the messages' category is set from, as setlocale reads the environment: LC_ALL, then
// LC_MESSAGES, then LANG, the first one set to something.
std::string_view MessagesLocaleName() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "";
}

// share/locale beside the program's bin folder, where the build and an installation alike put
// the catalogue; the configured prefix's when the program was moved away from it.
fs::path CatalogueFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = program.parent_path().parent_path() / "share" / "locale";
        if (fs::is_directory(beside, error)) {
            return beside;
        }
    }
    return MOSARO_LOCALE_DIR;
}

}  // namespace

void ChooseMessageLanguage() {
    const std::string_view name = MessagesLocaleName();
    if (std::setlocale(LC_MESSAGES, "") == nullptr) {
        // The locale is not generated on this machine (in containers and on a fresh system
        // often only C.UTF-8 is). C.UTF-8 holds the messages' category instead, and LANGUAGE,
        // which gettext heeds under any messages locale but plain C, names the language.
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    }
    // Any Chinese locale reads the one Chinese catalogue, in simplified characters as the
    // desktop program's words are; a LANGUAGE the user set wins, as everywhere.
    const char* language = std::getenv("LANGUAGE");
    if (name.starts_with("zh") && (language == nullptr || language[0] == '\0')) {
        ::setenv("LANGUAGE", "zh_CN", 1);
    }
    // The system's own translated texts (an error's strerror) come in the character set of
    // LC_CTYPE, which is UTF-8 as the catalogue's; the classes of bytes are those of C in it.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::bindtextdomain(kDomain, CatalogueFolder().c_str());
    // The messages are written in UTF-8 whatever the locale's character set.
    ::bind_textdomain_codeset(kDomain, "UTF-8");
    ::textdomain(kDomain);
}

}  // namespace cli
