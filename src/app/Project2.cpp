// The entry point: the application object, the five windows, the message loop.
#include "app/AppWindows.h"
#include "app/Unit2.h"
#include "desktop/DesktopChooser.h"
#include "desktop/SessionBus.h"
#include "platform/Errors.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv) {
    NeverLaunchSessionBus();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Pictora"));
    QApplication::setApplicationName(QStringLiteral("Pictora"));
    // Lets the desktop show the menu entry's icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("pictora"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The toolkit's file dialogs and boxes speak the program's language.
    const std::unique_ptr<QTranslator> toolkitTexts = LoadToolkitTranslations();
    if (toolkitTexts)
        QApplication::installTranslator(toolkitTexts.get());
    InstallMessageBoxErrorBox();
    // Chosen when a wallpaper is first shown: the window needs nothing of the desktop.
    SetDesktopChooser([] { return ChooseDesktopForSession(std::chrono::seconds(3)); });
    Guarded([] {
        CreateAppWindows();
        Form1->show();
    });
    if (Form1)
        QApplication::exec();
    DestroyAppWindows();
    return 0;
}
