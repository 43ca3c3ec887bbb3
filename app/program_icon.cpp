/*
 * Takes the theme's icon named by the application id, falling back to bundled PNGs in seven sizes,
 * built once.
 */
#include "app/program_icon.h"

namespace app {

QIcon ProgramIcon() {
    static const QIcon carried = [] {
        QIcon icon;
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/mosaro/icons/%1.png").arg(size), QSize(size, size));
        }
        return icon;
    }();
    return QIcon::fromTheme(QString::fromLatin1(kApplicationId), carried);
}

}  // namespace app
