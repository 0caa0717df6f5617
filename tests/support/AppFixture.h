#pragma once

#include "desktop/Desktop.h"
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
    QSize Screen{1024, 768};
    bool Started = false;

private:
    QString SavedDirectory;
};

// Copies the supplied files (pictures, cursors, standard options) into a folder.
void CopySuppliedFiles(const QString &folder);
