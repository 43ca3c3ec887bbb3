/*
 * Sorts code points into the CharClasses bit groups and uses that in a QValidator that rewrites
 * edit-box input instead of rejecting it. validate() walks the text one code point at a time,
 * keeps the allowed ones and tracks where the cursor lands among them. It then trims any excess
 * UTF-16 units ending at the cursor and reports the result as Acceptable.
 */
#include "app/toolkit/char_classes.h"

#include <algorithm>

#include "app/toolkit/ui_toolkit.h"

namespace app {

// The tests run in order: ASCII digits, ASCII letters, the rest of printable ASCII from space to
// tilde, then printable non-ASCII. Each range answers only by its own class bit, so 'A' is refused
// when only Digits is set.
bool CharAllowed(char32_t c, int classes) {
    if (c >= '0' && c <= '9') {
        return (classes & CharClasses::Digits) != 0;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        return (classes & CharClasses::Letters) != 0;
    }
    if (c >= 0x20 && c <= 0x7E) {
        return (classes & CharClasses::OtherPrintable) != 0;
    }
    // Everything beyond ASCII is what the forum's code page stores in two bytes.
    if (c >= 0x80 && QChar::isPrint(c)) {
        return (classes & CharClasses::DoubleByte) != 0;
    }
    return false;
}

CharClassValidator::CharClassValidator(int classes, int lengthLimit, QObject* parent)
    : QValidator(parent), classes_(classes), lengthLimit_(lengthLimit) {}

QValidator::State CharClassValidator::validate(QString& input, int& pos) const {
    QString kept;
    kept.reserve(input.size());
    // Counts the kept UTF-16 units that lay before the cursor, so the cursor stays after the same
    // characters once others are dropped.
    int keptPos = 0;
    for (qsizetype i = 0; i < input.size();) {
        // A high surrogate followed by its low partner is one code point, tested and kept or
        // dropped whole; a lone surrogate is tested as a unit of its own.
        const bool pair = input.at(i).isHighSurrogate() && i + 1 < input.size() &&
                          input.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char32_t c = pair ? QChar::surrogateToUcs4(input.at(i), input.at(i + 1))
                                : char32_t(input.at(i).unicode());
        if (CharAllowed(c, classes_)) {
            kept.append(QStringView(input).mid(i, width));
            if (i < pos) {
                keptPos += int(width);
            }
        }
        i += width;
    }
    // Too long: the text just put in ends at the cursor, so the excess goes from there.
    if (kept.size() > lengthLimit_) {
        // Example: limit 10, 13 units kept, cursor at 8 gives from = 5, so units 5 to 7 go and the
        // cursor moves to 5. Stepping back over a high surrogate keeps a pair whole.
        qsizetype from = std::max<qsizetype>(0, keptPos - (kept.size() - lengthLimit_));
        if (from > 0 && kept.at(from - 1).isHighSurrogate()) {
            --from;
        }
        kept.remove(from, keptPos - from);
        keptPos = int(from);
        // When the cursor sits too near the start to cover the excess, the end is cut instead: a
        // cursor at 2 in the example above leaves 11 units. The cut is one unit shorter if it
        // would split a pair.
        if (kept.size() > lengthLimit_) {
            kept.truncate(kept.at(lengthLimit_ - 1).isHighSurrogate() ? lengthLimit_ - 1
                                                                      : lengthLimit_);
            keptPos = std::min(keptPos, lengthLimit_);
        }
    }
    input = kept;
    pos = keptPos;
    // The input is always rewritten to fit, so the box never reports Intermediate or Invalid.
    return Acceptable;
}

}  // namespace app
