/*
 * Adds the six entries of the picture's right-click menu, in the order shown, each bound to a
 * MainWindow slot.
 */
#include "app/preview_menu.h"

#include <QMenu>

#include "app/main_window.h"

namespace app {

void FillPreviewMenu(QMenu& menu, MainWindow& window) {
    // Each entry only calls its slot on `window`; enabling is left to the preview window.
    menu.addAction(QStringLiteral("查看整幅图片"), &window, &MainWindow::ShowWholePicture);
    menu.addAction(QStringLiteral("复制图片"), &window, &MainWindow::CopyPicture);
    menu.addAction(QStringLiteral("另存为 PNG…"), &window, &MainWindow::SavePictureAsPng);
    menu.addAction(QStringLiteral("另存为 JPEG…"), &window, &MainWindow::SavePictureAsJpeg);
    menu.addAction(QStringLiteral("另存为合影海报…"), &window, &MainWindow::SavePictureAsPoster);
    menu.addAction(QStringLiteral("另存为头像拼图…"), &window, &MainWindow::SavePictureAsMosaic);
}

}  // namespace app
