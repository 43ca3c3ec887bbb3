/*
 * Shows or hides the member tooltip for a help event, turning the text into escaped rich text
 * whose lines do not wrap.
 */
#include "app/member_tooltip.h"

#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>

namespace app {

void ShowMemberToolTip(QWidget& widget, QHelpEvent& event, const QString& text) {
    if (text.isEmpty()) {
        QToolTip::hideText();
        event.ignore();
        return;
    }
    QToolTip::showText(event.globalPos(), Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap),
                       &widget);
}

}  // namespace app
