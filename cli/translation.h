#pragma once

// The terminal tool's words: each message is looked up in the program's catalogue
// (po/mosaro-collage.pot and its translations) in the language ChooseMessageLanguage chose.
// Only for .cpp files: the short macro names would clash with other code's in a header.

#include <libintl.h>

#include <string>

// A message to translate where it is written.
#define _(text) ::gettext(text)
// A message translated later, where it is used: marked only, so that the catalogue holds it.
#define N_(text) text

namespace cli {

// printf's formatting into a string, for a translated format with values in it. Numbers are
// formatted as in the C locale, whatever the language.
std::string Formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace cli
