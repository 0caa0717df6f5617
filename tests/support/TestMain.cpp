#include "Desktop.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test runs on the offscreen platform with the test-mode standard paths and the
// null desktop, so nothing touches the user's files, registry store or wallpaper.
int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    SetCurrentDesktop(std::make_unique<NullDesktop>()); // never the wallpaper of the machine running the tests
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
