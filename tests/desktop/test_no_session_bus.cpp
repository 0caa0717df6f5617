// The main window on an X display whose session has no bus: nothing may start one, since
// a bus started so keeps running after the window is gone.
#include "DesktopTestProcesses.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace {
// Processes of a session bus (dbus-launch, dbus-daemon) started for this display, other
// than those in `earlier` (left by another program that had the display's number before).
QStringList BusProcessesFor(const QString &display, const QStringList &earlier = {}) {
    QStringList found;
    const QByteArray wanted = "DISPLAY=" + display.toLatin1();
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "dbus-launch" && name != "dbus-daemon")
            continue;
        QFile environ("/proc/" + pid + "/environ");
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(wanted) &&
            !earlier.contains(pid + " " + QString::fromLatin1(name)))
            found << pid + " " + QString::fromLatin1(name);
    }
    return found;
}

// Whether a top-level window is mapped on the display.
bool WindowMapped(const QString &display) {
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    bool mapped = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : 0;
        const xcb_window_t *children = tree ? xcb_query_tree_children(tree) : nullptr;
        for (int i = 0; i < count && !mapped; ++i) {
            auto *attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return mapped;
}
} // namespace

TEST(NoSessionBus, TheMainWindowStartsNoBusAndLeavesNothingRunning) {
    if (!HaveProgram("Xvfb"))
        SKIP_WITHOUT_SOFTWARE("Xvfb is not installed");
    if (!HaveProgram("dbus-launch"))
        SKIP_WITHOUT_SOFTWARE("dbus-launch is not installed, so no bus could be started anyway");
    // -noreset: the server would otherwise reset whenever the probe below leaves it without
    // a client, refusing a program that connects at that moment.
    Child server;
    ASSERT_TRUE(server.Start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen",
                                      "0", "1024x768x24"}));
    const QString number = server.FirstLine(15000);
    ASSERT_FALSE(number.isEmpty());
    const QString display = ":" + number;

    TempFolder home;
    QDir().mkpath(home.file("runtime"));
    QFile::setPermissions(home.file("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                             "QT_QPA_PLATFORM", "SWAYSOCK"})
        env.remove(name);
    env.insert("DISPLAY", display);
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.file("runtime")); // holds no bus socket
    env.insert("XDG_CONFIG_HOME", home.file("config"));
    env.insert("XDG_DATA_HOME", home.file("data"));
    env.insert("XDG_CACHE_HOME", home.file("cache"));
    // The toolkit's accessibility bridge asks the bus first of all.
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    const QStringList earlier = BusProcessesFor(display);
    {
        Child window;
        ASSERT_TRUE(window.Start(PICTORA_APP, {}, env));
        for (int i = 0; i < 100 && !WindowMapped(display); ++i)
            QThread::msleep(100);
        ASSERT_TRUE(WindowMapped(display)) << window.Process().readAllStandardError().constData();
        QThread::msleep(1000); // whatever starts after the first paint
        EXPECT_EQ(BusProcessesFor(display, earlier), QStringList());
    } // the window is ended here
    QThread::msleep(300);
    EXPECT_EQ(BusProcessesFor(display, earlier), QStringList());
}
