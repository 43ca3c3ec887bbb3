/*
 * Shortens message text in stages and breaks it into lines by pixel width. FitMessage first caps
 * the raw text, then keeps the first and last lines around an ellipsis line, elides each line and
 * caps the total. WrapMessage serves the dialog both for measuring and for drawing.
 */
#include "app/toolkit/message_fit.h"

#include <QFont>
#include <QTextLayout>
#include <algorithm>

namespace app {

namespace {

const QChar Ellipsis(0x2026);

}  // namespace

QString ElideMiddle(const QString& text, int maxChars) {
    if (text.size() <= maxChars) {
        return text;
    }
    if (maxChars <= 1) {
        return maxChars == 1 ? QString(Ellipsis) : QString();
    }
    // One of maxChars goes to the ellipsis and head takes the smaller half: maxChars 6 gives head
    // 2 and tail 3. Either side gives up a unit rather than end or begin inside a surrogate pair.
    qsizetype head = (maxChars - 1) / 2;
    qsizetype tail = maxChars - 1 - head;
    if (head > 0 && text.at(head - 1).isHighSurrogate()) {
        --head;
    }
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate()) {
        --tail;
    }
    return text.left(head) + Ellipsis + text.right(tail);
}

QString FitMessage(const QString& text) {
    // Only the kept lines are looked at: a message of megabytes costs no more than a short one.
    const QString kept = ElideMiddle(text, 4 * MessageLineChars * MessageLines);
    QStringList lines = kept.split(QLatin1Char('\n'));
    if (lines.size() > MessageLines) {
        // With more than 12 lines, head 6, one ellipsis line and tail 5 make twelve lines in all.
        const qsizetype head = MessageLines / 2;
        const qsizetype tail = MessageLines - 1 - head;
        lines =
            lines.mid(0, head) + QStringList{QString(Ellipsis)} + lines.mid(lines.size() - tail);
    }
    for (QString& line : lines) {
        line = ElideMiddle(line, MessageLineChars);
    }
    return ElideMiddle(lines.join(QLatin1Char('\n')), MessageChars);
}

QStringList WrapMessage(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of zero or less is treated as one pixel.
            line.setLineWidth(std::max(width, 1));
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

}  // namespace app
