// Mosaro: a group photo of a web forum's members.

#include <QApplication>

#include "app/main_window.h"
#include "app/preview_faces.h"
#include "app/program_icon.h"
#include "app/qt_translation.h"

int main(int argc, char** argv) {
    // The two windows dock by absolute screen positions, which Wayland does not give to clients:
    // under a Wayland session run through XWayland, unless the user chose a platform.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mosaro"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(app::kApplicationId));
    QApplication::setWindowIcon(app::ProgramIcon());
    // Qt's own dialogs and buttons in the program's language; without it they stay English.
    app::InstallQtTranslation(application);
    // The preview window never closes on its own: the program ends when the main window goes.
    QApplication::setQuitOnLastWindowClosed(false);
    app::SetLargestFaceFromScreens();

    auto* mainWindow = new app::MainWindow;  // deletes itself once closing is confirmed
    QObject::connect(mainWindow, &QObject::destroyed, &application, &QCoreApplication::quit);
    mainWindow->show();
    return QApplication::exec();
}
