// The entry point: the application object, the five windows, the message loop.
#include "app/AppWindows.h"
#include "app/SingleInstance.h"
#include "app/Unit2.h"
#include "desktop/DesktopChooser.h"
#include "desktop/DesktopSession.h"
#include "desktop/SessionBus.h"
#include "platform/Errors.h"
#include "platform/ProgramFolders.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QTranslator>

#include <clocale>
#include <thread>

#ifdef PICTORA_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

int main(int argc, char **argv) {
    NeverLaunchSessionBus();
#ifdef PICTORA_WITH_FONTCONFIG
    // The font configuration (some sixty files to parse) loads on the other core while the
    // toolkit connects to the display; the window's first text finds it ready. The parser
    // reads the locale and the environment, which the toolkit's start changes: the locale is
    // set here first, to what the toolkit then sets again, and a start that carries a
    // launcher's startup notice (a variable the toolkit removes) loads it after the toolkit.
    std::setlocale(LC_ALL, "");
    std::thread fontConfiguration;
    if (!qEnvironmentVariableIsSet("DESKTOP_STARTUP_ID"))
        fontConfiguration = std::thread([] { FcInit(); });
#endif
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
#ifdef PICTORA_WITH_FONTCONFIG
    if (fontConfiguration.joinable())
        fontConfiguration.join();
#endif
    // A second start of the same copy brings the running window to the front instead.
    const QString instance = InstanceName(CurrentProgramFolders().Settings);
    if (HandOverToRunningCopy(instance))
        return 0;
    InstallMessageBoxErrorBox();
    // Chosen when a wallpaper is first shown: the window needs nothing of the desktop.
    DesktopSession session([] { return ChooseDesktopForSession(std::chrono::seconds(3)); });
    Guarded([&] {
        CreateAppWindows(session);
        Form1->show();
        ListenForLaterStarts(instance, &app, Form1);
    });
    if (Form1)
        QApplication::exec();
    DestroyAppWindows();
    return 0;
}
