/*
 * Reads the backdrop picture and the skin package from the Qt resource system, giving an empty
 * array when a resource cannot be opened.
 */
#include "app/toolkit/skin_package.h"

#include <QFile>

namespace app {

namespace {
QByteArray ReadResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

QByteArray BackdropPicture() {
    return ReadResource(":/mosaro/backdrop.jpg");
}

QByteArray SkinPackage() {
    return ReadResource(":/mosaro/skin.rcc");
}

}  // namespace app
