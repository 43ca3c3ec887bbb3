#pragma once

// The tooltip that names the member under the pointer, shown the same way over the preview's
// canvas and over the whole-picture window.

#include <QString>

class QHelpEvent;
class QWidget;

namespace app {

// Answers a tooltip event of `widget` with `text` (the member's tooltip, see
// PreviewWindow::ToolTipAt); an empty text hides any tooltip shown. Names come from web pages:
// always shown as plain text, never as markup.
void ShowMemberToolTip(QWidget& widget, QHelpEvent& event, const QString& text);

}  // namespace app
