// The entry point: the application object, the five windows, the message loop.
#include "AppWindows.h"
#include "DesktopChooser.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "Unit2.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pictora"));
    QApplication::setApplicationName(QStringLiteral("Pictora"));
    QApplication::setQuitOnLastWindowClosed(false);
    InstallMessageBoxErrorBox();
    SetCurrentDesktop(ChooseDesktopForSession(std::chrono::seconds(3)));
    Guarded([] {
        CreateAppWindows();
        Form1->show();
    });
    if (Form1)
        QApplication::exec();
    DestroyAppWindows();
    return 0;
}
