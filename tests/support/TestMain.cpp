#include "platform/ProgramFolders.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test runs on the offscreen platform with the test-mode standard paths and no system
// data folder, so nothing touches the user's files or registry store; a wallpaper is shown
// only through a desktop session the test makes. A test may give the offscreen platform its own
// screens ("offscreen:configfile=...").
int main(int argc, char **argv) {
    // The window-manager tests run on X11 under tests/app/under-window-manager.sh.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")) &&
        qEnvironmentVariable("PICTORA_UNDER_WINDOW_MANAGER") != QLatin1String("1"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // An installed copy in the system's data folders is not the program under test.
    SetSharedDataFoldersOverride(QStringList());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
