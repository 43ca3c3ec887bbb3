#pragma once

// A timer that keeps the process's memory footprint small: every few seconds the heap gives
// what it has freed back to the system. Nothing visible changes.

class QWidget;

namespace app {

inline constexpr int MemoryTrimInterval = 5000;  // ms

// Starts the timer "内存_优化" on `window`'s thread; below 1000 ms the interval is 3000 ms.
// Gives the timer's id. The timer lives as long as the window.
int StartMemoryTrim(QWidget& window, int interval = 0);
void TrimWorkingSet();

}  // namespace app
