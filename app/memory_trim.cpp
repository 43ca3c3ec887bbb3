/*
 * Runs a timer, owned by the window, whose every tick asks the C library to hand freed heap memory
 * back to the system.
 */
#include "app/memory_trim.h"

#include <malloc.h>

#include <QTimer>
#include <QWidget>

namespace app {

int StartMemoryTrim(QWidget& window, int interval) {
    auto* timer = new QTimer(&window);
    timer->setObjectName(QStringLiteral("内存_优化"));
    QObject::connect(timer, &QTimer::timeout, timer, &TrimWorkingSet);
    timer->start(interval < 1000 ? 3000 : interval);
    return timer->timerId();
}

void TrimWorkingSet() {
    malloc_trim(0);
}

}  // namespace app
