#include "app/preview_menu.h"

#include <QMenu>

#include "app/main_window.h"

namespace app {

void FillPreviewMenu(QMenu& menu, MainWindow& window) {
    menu.addAction(QStringLiteral("查看整幅图片"), &window, &MainWindow::ShowWholePicture);
}

}  // namespace app
