/*
 * Sets up and tears down the app test fixture. SetUp copies the supplied files into the program
 * folder and installs a file registry store, an autostart folder and a session over a switchable
 * desktop. StartApp then creates the windows from inside the program folder, and StopApp and
 * TearDown undo each piece in reverse. StartApp must follow SetUp, and TearDown calls StopApp
 * itself.
 */
#include "support/AppFixture.h"

#include "app/AppWindows.h"
#include "app/Unit2.h"
#include "imaging/CursorFile.h"
#include "platform/Autostart.h"
#include "platform/FileRegistry.h"
#include "platform/ProgramFolders.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

void CopySuppliedFiles(const QString &folder) {
    const QString source = QStringLiteral(PICTORA_ASSETS_DIR);
    for (const QString &name :
         {QStringLiteral("pics/fon.bmp"), QStringLiteral("pics/not.bmp"),
          QStringLiteral("pics/fon2.bmp"), QStringLiteral("zoom in.cur"),
          QStringLiteral("zoom out.cur"), QStringLiteral("def_options.ini")}) {
        QDir().mkpath(QFileInfo(folder + QLatin1Char('/') + name).path());
        // QFile::copy leaves an existing target alone and its result is ignored here, so a missing
        // asset only shows up later in the test.
        QFile::copy(source + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
    }
}

void AppFixture::SetUp() {
    SavedDirectory = QDir::currentPath();
    CopySuppliedFiles(Program.path());
    RegistryStore = std::make_shared<FileRegistryBackend>(Store.file(QStringLiteral("registry")));
    SetSystemRegistry(RegistryStore);
    SetSystemAutostartFolder(Store.file(QStringLiteral("autostart")));
    Errors = std::make_unique<ErrorRecorder>();
    auto backend = std::make_unique<SwitchableDesktop>();
    // Kept as a raw pointer before the move, because the session owns the desktop from here on;
    // TearDown clears this pointer before it resets the session.
    Backend = backend.get();
    Backend->Use(std::make_unique<AcceptingDesktop>());
    Session = std::make_unique<DesktopSession>(std::move(backend));
}

void AppFixture::StartApp() {
    Session->SetScreenSize(Screen);
    QDir::setCurrent(Program.path());
    SetExecutableFolderOverride(Program.path());
    BeforeStart();
    CreateAppWindows(*Session);
    Started = true;
    QApplication::processEvents();
}

void AppFixture::StopApp() {
    // Started makes a second call, such as TearDown's after a test's own StopApp, do nothing.
    if (!Started)
        return;
    DestroyAppWindows();
    ClearScreenCursors();
    Started = false;
    SetExecutableFolderOverride(QString());
    QDir::setCurrent(SavedDirectory);
}

void AppFixture::TearDown() {
    StopApp();
    QDir::setCurrent(SavedDirectory);
    Errors.reset();
    SetSystemRegistry(nullptr);
    SetSystemAutostartFolder(QString());
    Backend = nullptr;
    Session.reset();
}

QString AppFixture::WindowsFolder() const {
    return RegistryStore->WindowsFolder();
}

void AppFixture::ShowActive(QWidget *window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}
