#pragma once

#include "desktop/Desktop.h"
#include "desktop/DesktopSession.h"
#include "support/TestSupport.h"

#include <QSize>
#include <QString>

#include <gtest/gtest.h>
#include <memory>

class FileRegistryBackend;
class QWidget;

// A desktop that takes every wallpaper, as a running one does, and shows nothing.
class AcceptingDesktop : public NullDesktop {
public:
    DesktopOutcome Apply(const WallpaperSpec &) override { return {true, QString()}; }
};

// The back end the windows' session has: whichever the test gives it last.
class SwitchableDesktop : public Desktop {
public:
    void Use(std::unique_ptr<Desktop> desktop) {
        Current = desktop ? std::move(desktop) : std::make_unique<NullDesktop>();
    }
    QString Name() const override { return Current->Name(); }
    QColor BackgroundColor() const override { return Current->BackgroundColor(); }
    bool SpansMonitors() const override { return Current->SpansMonitors(); }
    bool DrawsWallpaper() const override { return Current->DrawsWallpaper(); }
    DesktopOutcome Apply(const WallpaperSpec &spec) override { return Current->Apply(spec); }

private:
    std::unique_ptr<Desktop> Current = std::make_unique<NullDesktop>();
};

// Runs the program's windows as the entry point creates them, in a temporary program
// folder holding the supplied files, with a registry store of its own, a fixed screen
// size, the error box recorded and a desktop that takes every wallpaper.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Hooks for a test that must prepare the folder or the registry before start-up.
    virtual void BeforeStart() {}

    void StartApp();
    void StopApp();
    // The back end the windows show wallpapers with from now on; none: the null back end.
    // (A session that chooses for itself has no back end to switch: nothing changes.)
    void UseDesktop(std::unique_ptr<Desktop> desktop) {
        if (Backend)
            Backend->Use(std::move(desktop));
    }
    // Before StartApp: the session chooses its back end with this, as a program's does.
    void ChooseDesktopWith(DesktopSession::Chooser choose) {
        Backend = nullptr;
        Session = std::make_unique<DesktopSession>(std::move(choose));
    }
    // Shows a window and makes it the active one, so keyboard shortcuts reach it.
    static void ShowActive(QWidget *window);

    QString ProgramFolder() const { return Program.path(); }
    QString WindowsFolder() const;
    // A folder for the test's own pictures and lists.
    TempFolder Data;
    TempFolder Program;
    TempFolder Store;
    std::shared_ptr<FileRegistryBackend> RegistryStore;
    std::unique_ptr<ErrorRecorder> Errors;
    // The screen the windows' session stands in for the window system's; invalid: the
    // window system's own.
    QSize Screen{1024, 768};
    // The windows' desktop session, as main owns it: its back end is Backend.
    std::unique_ptr<DesktopSession> Session;
    SwitchableDesktop *Backend = nullptr;
    bool Started = false;

private:
    QString SavedDirectory;
};

// Copies the supplied files (pictures, cursors, standard options) into a folder.
void CopySuppliedFiles(const QString &folder);
