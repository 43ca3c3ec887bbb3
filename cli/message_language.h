#pragma once

namespace cli {

// Chooses the language of the terminal tool's messages from the environment, as GNU programs
// do (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), and finds the catalogue beside the program or
// in the installed prefix. Only the messages follow the environment: numbers, dates and
// character classes keep the C locale's rules (the character set is UTF-8), so what is written
// is the same in any language.
// A Chinese locale that the machine has not generated still gives Chinese. Call once, first.
void ChooseMessageLanguage();

}  // namespace cli
