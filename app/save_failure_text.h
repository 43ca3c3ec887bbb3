#pragma once

// Why a save failed, in the program's own language: the system's reasons (a read-only file, a
// full disk, a folder that is gone, no permission) read as a sentence, never the system's
// English words.

#include <QString>

#include "picture/write/save_file.h"

namespace app {

// The reason for a failed save, one sentence ending in "。".
QString SaveFailureText(const picture::WriteResult& result);

// The message of the box telling that the picture could not be saved at `path`.
QString SaveFailureMessage(const QString& path, const picture::WriteResult& result);

// The title of that box.
QString SaveFailureTitle();

}  // namespace app
