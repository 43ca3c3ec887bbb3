#pragma once

class QWidget;

namespace app {

// Moves `window` with the mouse until the left button is released, for window systems that
// offer no move of their own. The window keeps the cursor's offset of its first motion.
void StartWindowDrag(QWidget& window);

}  // namespace app
