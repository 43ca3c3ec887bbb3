#pragma once

#include <QByteArray>

namespace app {

// The picture behind every toolkit window: a baseline JPEG of 1021 x 770 pixels, carried in the
// binary (made by skin/make_backdrop.py).
QByteArray BackdropPicture();

// The toolkit's skin: a Qt binary resource holding the stylesheet and its images, carried in the
// binary. InitToolkit opens it.
QByteArray SkinPackage();

}  // namespace app
