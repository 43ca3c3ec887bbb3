#pragma once

// The right-click menu of the preview's picture. Every entry is added here, in one place, in
// the order the menu shows them. The preview window disables them while it shows no picture.

class QMenu;

namespace app {

class MainWindow;

// Fills the menu once, when the preview window is made.
void FillPreviewMenu(QMenu& menu, MainWindow& window);

}  // namespace app
