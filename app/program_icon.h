#pragma once

#include <QIcon>

namespace app {

// The program's icon, as every window of it shows it: the hicolor icon the package installs,
// named by the application id, or the copy carried in the program when none is installed.
QIcon ProgramIcon();

inline constexpr const char* kApplicationId = "io.github.mosaro.Mosaro";

}  // namespace app
