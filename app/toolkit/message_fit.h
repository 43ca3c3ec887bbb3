#pragma once

// How much of a message a box shows. Its text may quote outside input (an address, a file name)
// of any length, and the box must still fit the screen: long lines and long messages are cut in
// their middle, where what is left out matters least.

#include <QString>
#include <QStringList>

class QFont;

namespace app {

inline constexpr int MessageLineChars = 200;  // a longer line keeps its start and its end
inline constexpr int MessageLines = 12;       // a message of more lines, likewise
inline constexpr int MessageChars = 480;      // ... and of more characters in all

// `text` cut in its middle to at most `maxChars` characters, "…" standing for what was left out.
// Never splits a character made of two UTF-16 units.
QString ElideMiddle(const QString& text, int maxChars);

// The text a message box shows for `text`: each line elided to MessageLineChars, and the whole to
// MessageLines lines and MessageChars characters.
QString FitMessage(const QString& text);

// The lines `text` takes when broken to `width` pixels in `font`: between words where it can,
// inside a word too long for a line. An empty line of the text stays an empty line.
QStringList WrapMessage(const QString& text, const QFont& font, int width);

}  // namespace app
