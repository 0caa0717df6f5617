// The root window's pixmap on a real X server (Xvfb), read back pixel by pixel.
#include "desktop/X11RootDesktop.h"
#include "DesktopTestProcesses.h"
#include "support/TestSupport.h"

#include <QPainter>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {
// Fixture that starts Xvfb with one 480×200 screen of depth 24, connects to it with xcb, keeps the
// first screen's root window and writes a 40×20 BMP that is red on the left and blue on the right.
class X11RootDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("Xvfb"))
            SKIP_WITHOUT_SOFTWARE("Xvfb is not installed");
        // -noreset: the pixmap must outlive the connection that made it, as in a real session.
        ASSERT_TRUE(Server.Start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                          "-screen", "0", "480x200x24"}));
        // -displayfd 1 makes the server print its display number on standard output once it is
        // ready; an empty line means it did not start in time.
        const QString number = Server.FirstLine(15000);
        ASSERT_FALSE(number.isEmpty());
        Display = ":" + number;
        // xcb_connect always returns a connection object, so failure is detected with
        // xcb_connection_has_error rather than a null check.
        Connection = xcb_connect(Display.toLatin1().constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(Connection));
        Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        // Left half red, right half blue, so a probe tells where the picture sits.
        Picture = Pictures.file("pic.bmp");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QPainter(&image).fillRect(20, 0, 20, 20, Qt::blue);
        ASSERT_TRUE(image.save(Picture, "BMP"));
    }
    void TearDown() override {
        if (Connection)
            xcb_disconnect(Connection);
    }

    // The atom is interned with only-if-exists set, so a name nobody has used gives atom 0, the
    // property read fails and 0 is returned; any answer other than exactly one 4-byte pixmap id
    // also gives 0.
    xcb_pixmap_t RootPixmap(const char *name) {
        auto *atom = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, true, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t property = atom ? atom->atom : 0;
        std::free(atom);
        auto *reply = xcb_get_property_reply(
            Connection, xcb_get_property(Connection, false, Root, property, XCB_ATOM_PIXMAP, 0, 1),
            nullptr);
        xcb_pixmap_t pixmap = 0;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pixmap = *static_cast<xcb_pixmap_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return pixmap;
    }

    // What the root pixmap shows, as an image.
    QImage Shown() {
        const xcb_pixmap_t pixmap = RootPixmap("_XROOTPMAP_ID");
        // Both properties are expected to name the same pixmap.
        EXPECT_EQ(pixmap, RootPixmap("ESETROOT_PMAP_ID"));
        // Reads all planes of the whole 480×200 pixmap in Z format; at depth 24 the server sends
        // 32 bits per pixel, which matches QImage::Format_RGB32.
        auto *reply = xcb_get_image_reply(
            Connection,
            xcb_get_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, 480, 200, ~0u),
            nullptr);
        if (!reply)
            return QImage();
        QImage image(xcb_get_image_data(reply), 480, 200, QImage::Format_RGB32);
        // The QImage only wraps the reply's buffer, so it is copied before the reply is freed.
        image = image.copy();
        std::free(reply);
        return image;
    }

    // GetGeometry fails for an id that no longer names a drawable, so a null reply means the
    // pixmap is gone; the error, if any, is only freed.
    bool Exists(xcb_drawable_t drawable) {
        xcb_generic_error_t *error = nullptr;
        auto *reply =
            xcb_get_geometry_reply(Connection, xcb_get_geometry(Connection, drawable), &error);
        std::free(error);
        std::free(reply);
        return reply != nullptr;
    }

    // Pixmaps held by all clients of the server.
    int PixmapCount() {
        // Uses the X-Resource extension: for every client the counts of resources whose type is
        // the PIXMAP atom are summed; -1 means the client list could not be read.
        auto *clients =
            xcb_res_query_clients_reply(Connection, xcb_res_query_clients(Connection), nullptr);
        if (!clients)
            return -1;
        auto *pixmapAtom = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, false, 6, "PIXMAP"), nullptr);
        int count = 0;
        for (auto it = xcb_res_query_clients_clients_iterator(clients); it.rem;
             xcb_res_client_next(&it)) {
            auto *resources = xcb_res_query_client_resources_reply(
                Connection, xcb_res_query_client_resources(Connection, it.data->resource_base),
                nullptr);
            if (!resources)
                continue;
            for (auto type = xcb_res_query_client_resources_types_iterator(resources); type.rem;
                 xcb_res_type_next(&type))
                if (type.data->resource_type == pixmapAtom->atom)
                    count += int(type.data->count);
            std::free(resources);
        }
        std::free(pixmapAtom);
        std::free(clients);
        return count;
    }

    // Two monitors that together cover the 480×200 screen, LEFT 320 wide and primary, RIGHT 160
    // wide from x 320, both showing Picture; Border keeps its default, which the probes below
    // expect to be black.
    WallpaperSpec TwoMonitors(WallpaperFit fit) const {
        WallpaperSpec spec;
        spec.File = Picture;
        spec.Fit = fit;
        spec.Monitors = {{{"LEFT", QRect(0, 0, 320, 200), true}, Picture},
                         {{"RIGHT", QRect(320, 0, 160, 200), false}, Picture}};
        return spec;
    }

    Child Server;
    QString Display;
    xcb_connection_t *Connection = nullptr;
    xcb_window_t Root = 0;
    TempFolder Pictures;
    QString Picture;
};

struct Probe {
    int X, Y;
    QColor Expected;
};

// Colours are compared by their #rrggbb names, so alpha is ignored; a null image fails the whole
// check at once.
void ExpectPixels(const QImage &image, const std::vector<Probe> &probes, const char *label) {
    ASSERT_FALSE(image.isNull()) << label;
    for (const Probe &p : probes)
        EXPECT_EQ(QColor(image.pixel(p.X, p.Y)).name(), p.Expected.name())
            << label << " at " << p.X << "," << p.Y;
}
} // namespace

TEST_F(X11RootDesktopTest, DrawsEachPlacementOnEveryMonitor) {
    X11RootDesktop desktop(Display);
    const QColor red(Qt::red), blue(Qt::blue), black(Qt::black);

    // On the right monitor the picture starts at 320+(160-40)/2 = 380, so red covers 380 to 399
    // and blue 400 to 419, giving red at 385 and blue at 415.
    ASSERT_TRUE(desktop.Apply(TwoMonitors(WallpaperFit::Centre)).Applied);
    // Centred in each monitor, on black: left monitor at 140,90; right at 380,90.
    ExpectPixels(Shown(),
                 {{145, 95, red},
                  {175, 95, blue},
                  {139, 95, black},
                  {180, 95, black},
                  {10, 10, black},
                  {385, 95, red},
                  {415, 95, blue},
                  {379, 95, black},
                  {470, 190, black}},
                 "centred");

    ASSERT_TRUE(desktop.Apply(TwoMonitors(WallpaperFit::Tile)).Applied);
    // Tiled from each monitor's corner: the right monitor starts a new tile at 320.
    ExpectPixels(Shown(),
                 {{5, 5, red},
                  {25, 5, blue},
                  {45, 25, red},
                  {305, 195, blue},
                  {325, 5, red},
                  {345, 5, blue}},
                 "tiled");

    ASSERT_TRUE(desktop.Apply(TwoMonitors(WallpaperFit::Stretch)).Applied);
    // LEFT is scaled eight times across, so red ends at 159; RIGHT is scaled four times from 320,
    // so red covers 320 to 399 and blue 400 to 479.
    ExpectPixels(Shown(),
                 {{2, 2, red},
                  {150, 197, red},
                  {170, 2, blue},
                  {317, 197, blue},
                  {322, 100, red},
                  {477, 100, blue}},
                 "stretched");

    // A composed picture has the monitor's size and is shown pixel for pixel.
    QImage composed(320, 200, QImage::Format_RGB32);
    composed.fill(Qt::green);
    // Distinct corner pixels show whether the composed picture is offset or flipped; the right
    // monitor keeps the plain picture, centred, so 385,95 stays red.
    composed.setPixel(0, 0, qRgb(1, 2, 3));
    composed.setPixel(319, 199, qRgb(4, 5, 6));
    const QString composedFile = Pictures.file("composed.bmp");
    ASSERT_TRUE(composed.save(composedFile, "BMP"));
    WallpaperSpec spec = TwoMonitors(WallpaperFit::Composed);
    spec.Monitors[0].File = composedFile;
    ASSERT_TRUE(desktop.Apply(spec).Applied);
    ExpectPixels(
        Shown(),
        {{0, 0, QColor(1, 2, 3)}, {319, 199, QColor(4, 5, 6)}, {1, 1, Qt::green}, {385, 95, red}},
        "composed");

    // Without a monitor list the server's monitors are used: here one, the whole screen.
    ASSERT_TRUE(desktop.Apply({Picture, WallpaperFit::Centre, Qt::black, {}, false}).Applied);
    // With the whole 480×200 screen as one monitor the picture starts at (480-40)/2 = 220, so red
    // covers 220 to 239 and blue 240 to 259.
    ExpectPixels(Shown(), {{225, 95, red}, {255, 95, blue}, {215, 95, black}}, "server's monitors");
}

// Best views the program has just drawn are shown from memory: their files are not read (here
// they do not even exist), what no monitor covers has the border colour, and a monitor
// without a drawn picture still gets its file.
TEST_F(X11RootDesktopTest, PicturesDrawnInMemoryAreShownWithoutReadingTheirFiles) {
    X11RootDesktop desktop(Display);
    // Returns an image of one colour with distinct first and last pixels, so its placement and
    // size can be checked at both corners.
    auto drawn = [](QSize size, QRgb fill) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(fill);
        image.setPixel(0, 0, qRgb(1, 2, 3));
        image.setPixel(size.width() - 1, size.height() - 1, qRgb(4, 5, 6));
        return image;
    };
    WallpaperSpec spec;
    spec.Fit = WallpaperFit::Composed;
    spec.Border = QColor(0, 128, 128);
    spec.File = Pictures.file("left-never-written.bmp");
    const QString right = Pictures.file("right-never-written.bmp");
    // RIGHT is only 120 wide, so columns 440 to 479 lie outside every monitor and must show the
    // border colour.
    spec.Monitors = {{{"LEFT", QRect(0, 0, 320, 200), true}, spec.File},
                     {{"RIGHT", QRect(320, 0, 120, 200), false}, right}};
    // Drawn maps each path to the image for it; neither file is ever written, so Apply can only
    // succeed by using these images.
    spec.Drawn = {{spec.File, drawn({320, 200}, qRgb(0, 200, 0))},
                  {right, drawn({120, 200}, qRgb(200, 200, 0))}};
    ASSERT_TRUE(desktop.Apply(spec).Applied);
    ExpectPixels(Shown(),
                 {{0, 0, QColor(1, 2, 3)},
                  {319, 199, QColor(4, 5, 6)},
                  {100, 100, QColor(0, 200, 0)},
                  {320, 0, QColor(1, 2, 3)},
                  {439, 199, QColor(4, 5, 6)},
                  {400, 100, QColor(200, 200, 0)},
                  {440, 0, spec.Border},
                  {479, 199, spec.Border}},
                 "all drawn");

    // The right monitor's picture is a file of its own: read and centred, the left one drawn.
    spec.Monitors[1].File = Picture;
    ASSERT_TRUE(desktop.Apply(spec).Applied);
    // Picture is centred in the 120-wide monitor at 320+(120-40)/2 = 360, so 365 is red and 395
    // blue, while 325,5 is inside the monitor but outside the picture and shows the border.
    ExpectPixels(Shown(),
                 {{0, 0, QColor(1, 2, 3)},
                  {100, 100, QColor(0, 200, 0)},
                  {365, 95, Qt::red},
                  {395, 95, Qt::blue},
                  {325, 5, spec.Border}},
                 "one drawn");
}

TEST_F(X11RootDesktopTest, RepeatedChangesFreeThePreviousPixmap) {
    X11RootDesktop desktop(Display);
    ASSERT_TRUE(desktop.Apply(TwoMonitors(WallpaperFit::Centre)).Applied);
    // The baseline is taken after one change, so it already holds the root pixmap that stays set;
    // ten further changes must leave the total unchanged.
    const int pixmaps = PixmapCount();
    ASSERT_GT(pixmaps, 0);
    for (int i = 0; i < 10; ++i) {
        const xcb_pixmap_t previous = RootPixmap("_XROOTPMAP_ID");
        ASSERT_TRUE(
            desktop.Apply(TwoMonitors(i % 2 ? WallpaperFit::Tile : WallpaperFit::Stretch)).Applied);
        EXPECT_NE(RootPixmap("_XROOTPMAP_ID"), previous);
        // Each change must destroy the pixmap it replaces, not just drop the property pointing at
        // it.
        EXPECT_FALSE(Exists(previous)) << "change " << i;
    }
    EXPECT_EQ(PixmapCount(), pixmaps);
}

TEST_F(X11RootDesktopTest, UnreachableDisplayAndUnreadablePictureAreReported) {
    // A display number no server uses, so opening the connection fails.
    const DesktopOutcome noDisplay =
        X11RootDesktop(":999999").Apply(TwoMonitors(WallpaperFit::Centre));
    EXPECT_FALSE(noDisplay.Applied);
    EXPECT_EQ(noDisplay.Message, "X11: cannot open the display :999999");

    // Starts with the BMP signature but holds no valid header, so reading it fails.
    const QString broken = Pictures.write("broken.bmp", "BM not really");
    WallpaperSpec spec = TwoMonitors(WallpaperFit::Centre);
    spec.File = broken;
    // Without monitors only File is read, so the broken file is what is decoded.
    spec.Monitors.clear();
    const DesktopOutcome unreadable = X11RootDesktop(Display).Apply(spec);
    EXPECT_FALSE(unreadable.Applied);
    EXPECT_EQ(unreadable.Message, "X11: cannot read the picture " + broken);
    // The failed read must leave the root without any pixmap property, not one pointing at a
    // partly drawn picture.
    EXPECT_EQ(RootPixmap("_XROOTPMAP_ID"), 0u); // nothing half-set
}

TEST_F(X11RootDesktopTest, RootHiddenUnderADesktopWindowIsReportedAndLeftAlone) {
    // A file manager's desktop: a mapped window of the desktop type over the whole root.
    const xcb_window_t window = xcb_generate_id(Connection);
    // Override-redirect makes the map take effect directly, with no window manager in between.
    const uint32_t overrideRedirect = 1;
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, window, Root, 0, 0, 480, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
    auto atom = [&](const char *name) {
        auto *reply = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, false, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    };
    const xcb_atom_t desktopType = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, 1, &desktopType);
    // WM_CLASS holds the instance and class names, each ending in a NUL: 8+1+8+1 = 18 bytes; the
    // message below names the instance.
    xcb_change_property(Connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, 18, "deskdraw\0Deskdraw\0");
    xcb_map_window(Connection, window);
    // A request that waits for its reply makes the server handle every earlier request, so the
    // window is mapped before X11RootDesktop looks from its own connection.
    std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));

    const DesktopOutcome hidden = X11RootDesktop(Display).Apply(TwoMonitors(WallpaperFit::Centre));
    EXPECT_FALSE(hidden.Applied);
    EXPECT_EQ(hidden.Message, "X11: the picture would be hidden under the desktop window of "
                              "deskdraw, which draws the desktop over the root window");
    // Refusing because of the desktop window must also leave the root pixmap unset.
    EXPECT_EQ(RootPixmap("_XROOTPMAP_ID"), 0u);

    // A small one (a system monitor drawn on the desktop) hides nothing, nor does an unmapped
    // one (a desktop program that paints the root itself).
    const uint32_t small[] = {100, 50};
    // 100×50 no longer covers the 480×200 root, so the window hides nothing.
    xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         small);
    std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    EXPECT_TRUE(X11RootDesktop(Display).Apply(TwoMonitors(WallpaperFit::Centre)).Applied);
    const uint32_t whole[] = {480, 200};
    xcb_configure_window(Connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         whole);
    // Full size again but unmapped, so it shows nothing and the root stays visible.
    xcb_unmap_window(Connection, window);
    std::free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    EXPECT_TRUE(X11RootDesktop(Display).Apply(TwoMonitors(WallpaperFit::Centre)).Applied);
}

namespace {
// A 2×1 bitmap with colour masks, as image editors write 16-bit and 10-bit-per-channel files.
QByteArray MaskedBmp(int bits, const std::array<quint32, 3> &masks, quint32 pixel) {
    // BMP rows are padded to whole 4-byte words: two 32-bit pixels take (64+31)/32·4 = 8 bytes,
    // two 16-bit pixels (32+31)/32·4 = 4.
    const int rowBytes = ((2 * bits + 31) / 32) * 4;
    // 14 bytes of file header, 40 of info header and 12 for the three 32-bit masks put the pixels
    // at offset 66.
    const int dataAt = 14 + 40 + 12;
    QByteArray b(dataAt + rowBytes, '\0');
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, b.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    b[0] = 'B';
    b[1] = 'M';
    // Fields at their BMP offsets: file size, pixel offset, header size 40, width 2, height 1
    // (positive, so rows run bottom-up), one plane, bit count, compression 3, which is
    // BI_BITFIELDS, and the image size; the masks follow at 54.
    put32(2, quint32(b.size()));
    put32(10, dataAt);
    put32(14, 40);
    put32(18, 2);
    put32(22, 1);
    put16(26, 1);
    put16(28, quint16(bits));
    put32(30, 3); // colour masks follow the header
    put32(34, quint32(rowBytes));
    for (int i = 0; i < 3; ++i)
        put32(54 + 4 * i, masks[size_t(i)]);
    // Both pixels get the same value, 2 bytes each at 16 bits and 4 bytes otherwise.
    for (int x = 0; x < 2; ++x) {
        if (bits == 16)
            put16(dataAt + 2 * x, quint16(pixel));
        else
            put32(dataAt + 4 * x, pixel);
    }
    return b;
}
} // namespace

TEST(X11RootComposeTest, PicturesAreReadWithTheProgramsOwnDecoders) {
    TempFolder folder;
    // Each case decodes a masked bitmap: 0x3FF00000 under the 10-bit red mask is red at its
    // maximum, 0x3FFFFFFF is every channel at its maximum, and 0xFFFF fills all three 5-6-5
    // fields.
    const struct {
        const char *Label;
        QByteArray Bytes;
        QColor Expected;
    } cases[] = {
        {"10 bits a channel, full red",
         MaskedBmp(32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000), QColor(255, 0, 0)},
        {"10 bits a channel, white",
         MaskedBmp(32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FFFFFFF), QColor(255, 255, 255)},
        {"5-6-5, white", MaskedBmp(16, {0xF800, 0x07E0, 0x001F}, 0xFFFF), QColor(255, 255, 255)},
    };
    for (const auto &c : cases) {
        const QString file = folder.write(QString(c.Label) + ".bmp", c.Bytes);
        QString failed;
        // Tiling the 2×1 bitmap over a 4×2 root, pixel 3,1 comes from column 3 mod 2 = 1 of its
        // only row, so every pixel is expected to carry the decoded colour; failed receives the
        // reason when the image is null.
        const QImage root =
            X11RootDesktop::Compose({file, WallpaperFit::Tile, Qt::black, {}, false}, QSize(4, 2),
                                    {{"", QRect(0, 0, 4, 2), true}}, &failed);
        ASSERT_FALSE(root.isNull()) << c.Label << ": " << failed.toStdString();
        EXPECT_EQ(QColor(root.pixel(3, 1)).name(), c.Expected.name()) << c.Label;
    }
}

// Two X screens: each root gets its own monitors' pictures, whichever screen the display names.
TEST(X11TwoScreensTest, EveryScreenGetsItsOwnRoot) {
    if (!HaveProgram("Xvfb"))
        SKIP_WITHOUT_SOFTWARE("Xvfb is not installed");
    Child server;
    // Screen 0 is 480×200 and screen 1 320×240, so a size or position mix-up between roots shows
    // in the corner probes.
    ASSERT_TRUE(server.Start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen",
                                      "0", "480x200x24", "-screen", "1", "320x240x24"}));
    const QString number = server.FirstLine(15000);
    ASSERT_FALSE(number.isEmpty());
    TempFolder folder;
    auto picture = [&](const char *name, QSize size, QColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString file = folder.file(name);
        EXPECT_TRUE(image.save(file, "BMP"));
        return file;
    };
    const QString green = picture("first.bmp", QSize(480, 200), Qt::green);
    const QString yellow = picture("second.bmp", QSize(320, 240), Qt::yellow);
    const QString small = picture("small.bmp", QSize(20, 20), Qt::red);

    xcb_connection_t *c = xcb_connect((":" + number).toLatin1().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    ASSERT_EQ(roots.size(), 2u);
    // The colour the root pixmap of a screen shows at a point.
    auto shown = [&](size_t screen, int x, int y) {
        auto *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, true, 13, "_XROOTPMAP_ID"), nullptr);
        auto *property = xcb_get_property_reply(
            c,
            xcb_get_property(c, false, roots[screen], atom ? atom->atom : 0, XCB_ATOM_PIXMAP, 0, 1),
            nullptr);
        std::free(atom);
        QColor color;
        if (property && xcb_get_property_value_length(property) == 4) {
            const auto pixmap = *static_cast<xcb_pixmap_t *>(xcb_get_property_value(property));
            auto *image = xcb_get_image_reply(c,
                                              xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap,
                                                            int16_t(x), int16_t(y), 1, 1, ~0u),
                                              nullptr);
            if (image)
                color = QColor(QRgb(*reinterpret_cast<quint32 *>(xcb_get_image_data(image))));
            std::free(image);
        }
        std::free(property);
        return color.name().toStdString();
    };

    // No per-monitor files: each screen's own monitor gets the picture centred.
    ASSERT_TRUE(X11RootDesktop(":" + number + ".1")
                    .Apply({small, WallpaperFit::Centre, Qt::black, {}, false})
                    .Applied);
    // The 20×20 red square is centred on each screen: at 230 to 249 by 90 to 109 on screen 0 and
    // at 150 to 169 by 110 to 129 on screen 1, though the display names only screen 1.
    EXPECT_EQ(shown(0, 240, 100), "#ff0000");
    EXPECT_EQ(shown(0, 5, 5), "#000000");
    EXPECT_EQ(shown(1, 160, 120), "#ff0000");
    EXPECT_EQ(shown(1, 5, 5), "#000000");

    // Compositions, listed as the toolkit lists them: its own screen first, laid side by side.
    const struct {
        const char *Display;
        std::vector<MonitorWallpaper> Monitors;
    } cases[] = {
        {".0",
         {{{"screen", QRect(0, 0, 480, 200), true}, green},
          {{"screen", QRect(480, 0, 320, 240), false}, yellow}}},
        {".1",
         {{{"screen", QRect(0, 0, 320, 240), true}, yellow},
          {{"screen", QRect(320, 0, 480, 200), false}, green}}},
    };
    // Each case lists the named screen first at 0,0 and the other beside it at x equal to the
    // first one's width; both must still leave green filling screen 0 and yellow filling screen 1,
    // corner to corner.
    for (const auto &one : cases) {
        ASSERT_TRUE(X11RootDesktop(":" + number + one.Display)
                        .Apply({green, WallpaperFit::Composed, Qt::black, one.Monitors, false})
                        .Applied)
            << one.Display;
        EXPECT_EQ(shown(0, 0, 0), "#00ff00") << one.Display;
        EXPECT_EQ(shown(0, 479, 199), "#00ff00") << one.Display;
        EXPECT_EQ(shown(1, 0, 0), "#ffff00") << one.Display;
        EXPECT_EQ(shown(1, 319, 239), "#ffff00") << one.Display;
    }
    xcb_disconnect(c);
}
