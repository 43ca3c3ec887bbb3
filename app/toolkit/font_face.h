#pragma once

#include <QString>

namespace app {

// The installed family to use for `wanted`: itself, or its installed alias (a Windows face's
// Chinese name), or an empty text when neither is installed.
QString InstalledFace(const QString& wanted);

// The face the toolkit starts with: the first installed CJK face it knows, else the
// application's own.
QString FallbackFace();

}  // namespace app
