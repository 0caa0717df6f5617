#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// Every test runs on the offscreen platform with the test-mode standard paths, so
// nothing touches the user's files or registry store.
int main(int argc, char **argv) {
    // A test may ask for offscreen screens of its own ("offscreen:configfile=...").
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QLatin1String("offscreen")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
