#pragma once

class QCoreApplication;

namespace app {

// Makes Qt's own texts (file dialogs, standard buttons, edit menus) speak Chinese, as the rest
// of the program does, from Qt's installed zh_CN translation. Gives false, and changes nothing,
// when that translation is not installed.
bool InstallQtTranslation(QCoreApplication& application);

}  // namespace app
