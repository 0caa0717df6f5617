// Every picture kind becomes the wallpaper through the real pict4 on a bare X server
// (Xvfb, the root window's back end), judged by the pixels the root window shows.
#include "../desktop/DesktopTestProcesses.h"
#include "CompanionFixture.h"
#include "ScreenProbes.h"
#include "support/PictureFiles.h"

#include <QImage>
#include <QProcess>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {
// 64 x 32: red, lime / blue, yellow quadrants, so that a turned or mirrored picture shows.
QImage Quadrants() {
    QImage quadrants(64, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            quadrants.setPixel(x, y, y < 16 ? (x < 32 ? Red : Lime) : (x < 32 ? Blue : Yellow));
    return quadrants;
}

// What the root window shows, as a screenshot of the screen would.
QImage RootPixels(xcb_connection_t *connection, xcb_window_t root, QSize size) {
    auto *reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0,
                                          uint16_t(size.width()), uint16_t(size.height()), ~0u),
                            nullptr);
    if (!reply)
        return QImage();
    const QImage image =
        QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32).copy();
    std::free(reply);
    return image;
}

// Paints the root window one grey, so that only a wallpaper pict4 sets can show the probes.
void PaintRootGrey(xcb_connection_t *connection, xcb_window_t root) {
    const uint32_t grey = 0x808080;
    xcb_change_window_attributes(connection, root, XCB_CW_BACK_PIXEL, &grey);
    xcb_clear_area(connection, 0, root, 0, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
} // namespace

class Pict4EveryKind : public CompanionFixture {};

// The quadrant picture in each kind, stretched over a 320 x 240 screen: one pict4 run each.
TEST_F(Pict4EveryKind, EachKindBecomesTheRootWindowsWallpaper) {
    if (!HaveProgram("Xvfb"))
        SKIP_WITHOUT_SOFTWARE("Xvfb is not installed");
    const std::vector<KindFile> kinds = WriteEveryKind(Data.path(), Quadrants());
    ASSERT_GE(kinds.size(), 4u);
    EnableWith({kinds.front().Path + "|S"});

    // -noreset: pict4 is the server's only client, and a server that resets when its last
    // client leaves drops the wallpaper pict4 leaves behind.
    Child server;
    ASSERT_TRUE(server.Start(
        "Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"}));
    const QString display = ":" + server.FirstLine(15000);
    xcb_connection_t *connection = xcb_connect(display.toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_TYPE", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(name);
    env.insert("DISPLAY", display);
    env.insert("XDG_DATA_HOME", Store.file("data"));
    env.insert("XDG_CONFIG_HOME", Store.file("config"));
    env.insert("XDG_CACHE_HOME", Store.file("cache"));
    for (const KindFile &kind : kinds) {
        SCOPED_TRACE(kind.Kind.toStdString());
        SaveLines(ExportList(), {kind.Path + "|S"});
        RegistryStore->WriteString(RootKey::CurrentUser, ProgramKey, PositionValue, "0");
        PaintRootGrey(connection, root);
        QProcess pict4;
        pict4.setProcessEnvironment(env);
        pict4.start(QStringLiteral(PICTORA_PICT4), {"--next"});
        ASSERT_TRUE(pict4.waitForFinished(60000));
        const QString said = QString::fromLocal8Bit(pict4.readAllStandardError());
        EXPECT_EQ(pict4.exitCode(), 0) << said.toStdString();
        ExpectProbesIn(
            RootPixels(connection, root, QSize(320, 240)),
            {{{40, 60}, Red}, {{280, 60}, Lime}, {{40, 180}, Blue}, {{280, 180}, Yellow}}, 0,
            kind.Kind + ": " + said);
    }
    xcb_disconnect(connection);
}
