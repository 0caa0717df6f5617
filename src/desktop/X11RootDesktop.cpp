#include "desktop/X11RootDesktop.h"

#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"

#include <QPainter>
#include <QRegion>
#include <QtEndian>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace {
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Own(T *reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name, bool onlyIfExists) {
    auto reply = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The pixmap a root property names, or none.
xcb_pixmap_t PixmapProperty(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE)
        return XCB_NONE;
    auto reply = Own(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, root, property, XCB_ATOM_PIXMAP, 0, 1),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) != 4)
        return XCB_NONE;
    return *static_cast<xcb_pixmap_t *>(xcb_get_property_value(reply.get()));
}

bool DrawableExists(xcb_connection_t *connection, xcb_drawable_t drawable) {
    xcb_generic_error_t *error = nullptr;
    auto reply =
        Own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, drawable), &error));
    std::free(error);
    return bool(reply);
}

std::vector<Monitor> ServerMonitors(xcb_connection_t *connection, xcb_screen_t *screen);

// A mapped window of the desktop type that covers a whole monitor, drawn by a program that
// paints the desktop over the root (a file manager's desktop): its program's name (its class),
// or empty when there is none. Small windows of that type (system monitors on the desktop)
// hide nothing. Window managers put clients in frames, so the root's grandchildren are looked
// at too.
QString DesktopWindowOwner(xcb_connection_t *c, xcb_window_t root,
                           const std::vector<Monitor> &monitors) {
    const xcb_atom_t typeAtom = Atom(c, "_NET_WM_WINDOW_TYPE", true);
    const xcb_atom_t desktopAtom = Atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP", true);
    if (typeAtom == XCB_ATOM_NONE || desktopAtom == XCB_ATOM_NONE)
        return QString();
    auto children = [&](xcb_window_t window) {
        std::vector<xcb_window_t> list;
        auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (tree) {
            const xcb_window_t *first = xcb_query_tree_children(tree.get());
            list.assign(first, first + xcb_query_tree_children_length(tree.get()));
        }
        return list;
    };
    auto isDesktop = [&](xcb_window_t window) {
        auto type = Own(xcb_get_property_reply(
            c, xcb_get_property(c, false, window, typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr));
        if (!type || type->format != 32)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(type.get()));
        const int count = xcb_get_property_value_length(type.get()) / 4;
        return std::find(atoms, atoms + count, desktopAtom) != atoms + count;
    };
    auto owner = [&](xcb_window_t window) {
        auto wmClass = Own(xcb_get_property_reply(
            c, xcb_get_property(c, false, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
            nullptr));
        QString name;
        if (wmClass && wmClass->format == 8) {
            // "instance\0class\0": the instance is the program's name.
            const char *text = static_cast<const char *>(xcb_get_property_value(wmClass.get()));
            const int length = xcb_get_property_value_length(wmClass.get());
            name = QString::fromLocal8Bit(text, int(qstrnlen(text, uint(length))));
        }
        return name.isEmpty() ? QStringLiteral("window 0x%1").arg(window, 0, 16) : name;
    };
    for (xcb_window_t top : children(root)) {
        auto attributes =
            Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, top), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
        if (!geometry)
            continue;
        const QRect area(geometry->x, geometry->y, geometry->width, geometry->height);
        if (std::none_of(monitors.begin(), monitors.end(),
                         [&](const Monitor &monitor) { return area.contains(monitor.Geometry); }))
            continue;
        if (isDesktop(top))
            return owner(top);
        for (xcb_window_t inner : children(top))
            if (isDesktop(inner))
                return owner(inner);
    }
    return QString();
}

// The monitors the server knows (RandR 1.5), in device pixels; the whole root without it.
std::vector<Monitor> ServerMonitors(xcb_connection_t *connection, xcb_screen_t *screen) {
    std::vector<Monitor> monitors;
    auto version = Own(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        auto reply = Own(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                Monitor monitor;
                monitor.Geometry = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
                monitor.Primary = it.data->primary;
                monitors.push_back(monitor);
            }
        }
    }
    if (monitors.empty())
        monitors.push_back(
            {QString(), QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true});
    return monitors;
}

void DrawPlaced(QPainter &painter, const QImage &picture, const QRect &area, WallpaperFit fit) {
    painter.save();
    painter.setClipRect(area);
    switch (fit) {
    case WallpaperFit::Tile:
        for (int y = area.top(); y <= area.bottom(); y += picture.height())
            for (int x = area.left(); x <= area.right(); x += picture.width())
                painter.drawImage(QPoint(x, y), picture);
        break;
    case WallpaperFit::Stretch:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, picture);
        break;
    case WallpaperFit::Centre:
    case WallpaperFit::Composed: {
        // Composed pictures have the monitor's size already, so centring shows them as they are.
        const QPoint at(area.x() + (area.width() - picture.width()) / 2,
                        area.y() + (area.height() - picture.height()) / 2);
        painter.drawImage(at, picture);
        break;
    }
    }
    painter.restore();
}

xcb_screen_t *ScreenNumbered(const xcb_setup_t *setup, int screenNumber) {
    xcb_screen_t *screen = nullptr;
    int index = 0;
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it), ++index)
        if (index == screenNumber)
            screen = it.data;
    return screen;
}

// Only the common true-colour layout is drawn: 24 or 32 bits of depth in 32-bit pixels.
bool DrawableLayout(const xcb_setup_t *setup, xcb_screen_t *screen) {
    xcb_visualtype_t *visual = nullptr;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem && !visual;
         xcb_depth_next(&depth))
        for (auto it = xcb_depth_visuals_iterator(depth.data); it.rem; xcb_visualtype_next(&it))
            if (it.data->visual_id == screen->root_visual)
                visual = it.data;
    int bitsPerPixel = 0;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == screen->root_depth)
            bitsPerPixel = it.data->bits_per_pixel;
    return visual && visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && bitsPerPixel == 32 &&
           visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
           visual->blue_mask == 0xff;
}

// One X screen's monitors as the server knows them, each with the file meant for it.
struct MonitorFiles {
    int ScreenNumber = 0;
    std::vector<Monitor> Server;
    std::vector<MonitorWallpaper> Monitors; // the server's rectangles with the given files
};

// The given per-monitor files, put on the monitors of every X screen. The toolkit's screens of
// different X screens all start at (0, 0) or are laid side by side, so a file goes to the
// first free monitor of the same rectangle, then to the first free one of the same size.
std::vector<MonitorFiles> MatchMonitors(xcb_connection_t *c, const xcb_setup_t *setup,
                                        const std::vector<int> &screenNumbers,
                                        const WallpaperSpec &spec) {
    std::vector<MonitorFiles> screens;
    if (screenNumbers.size() == 1 && !spec.Monitors.empty()) {
        // One X screen: the toolkit's monitors are this screen's.
        std::vector<Monitor> given;
        for (const MonitorWallpaper &wallpaper : spec.Monitors)
            given.push_back(wallpaper.Screen);
        screens.push_back({screenNumbers.front(), given, spec.Monitors});
        return screens;
    }
    for (int n : screenNumbers)
        screens.push_back({n, ServerMonitors(c, ScreenNumbered(setup, n)), {}});
    if (spec.Monitors.empty())
        return screens;
    std::vector<bool> used(spec.Monitors.size(), false);
    std::vector<std::vector<QString>> files;
    for (const MonitorFiles &screen : screens)
        files.emplace_back(screen.Server.size());
    for (const bool sameRectangle : {true, false})
        for (size_t s = 0; s < screens.size(); ++s)
            for (size_t m = 0; m < screens[s].Server.size(); ++m) {
                if (!files[s][m].isEmpty())
                    continue;
                const QRect &area = screens[s].Server[m].Geometry;
                for (size_t g = 0; g < spec.Monitors.size(); ++g) {
                    const QRect &given = spec.Monitors[g].Screen.Geometry;
                    if (used[g] || spec.Monitors[g].File.isEmpty() ||
                        (sameRectangle ? given != area : given.size() != area.size()))
                        continue;
                    used[g] = true;
                    files[s][m] = spec.Monitors[g].File;
                    break;
                }
            }
    for (size_t s = 0; s < screens.size(); ++s)
        for (size_t m = 0; m < screens[s].Server.size(); ++m)
            if (!files[s][m].isEmpty())
                screens[s].Monitors.push_back({screens[s].Server[m], files[s][m]});
    return screens;
}

void SwapPixelBytes(QImage &image) {
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qbswap(line[x]);
    }
}

// Puts the image into the drawable with its top-left corner at `at`, in as few requests as
// the server allows. The image's rows are the server's own 32-bit pixels.
void PutImage(xcb_connection_t *c, xcb_drawable_t drawable, xcb_gcontext_t gc, uint8_t depth,
              const QImage &image, QPoint at) {
    const size_t rowBytes = size_t(image.bytesPerLine());
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rowsPerRequest = std::max(1, int(maxBytes / rowBytes));
    for (int y = 0; y < image.height(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, uint16_t(image.width()),
                      uint16_t(rows), int16_t(at.x()), int16_t(at.y() + y), 0, depth,
                      uint32_t(rowBytes * size_t(rows)), image.constScanLine(y));
    }
}

// A new pixmap with the image drawn into it.
xcb_pixmap_t UploadPixmap(xcb_connection_t *c, xcb_screen_t *screen, const QImage &image) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, uint16_t(image.width()),
                      uint16_t(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    PutImage(c, pixmap, gc, screen->root_depth, image, QPoint(0, 0));
    xcb_free_gc(c, gc);
    return pixmap;
}

// Each monitor's picture as the program just drew it, when every monitor of the screen has
// one of exactly its size (a best view: shown pixel for pixel) in the server's own byte order.
// Then the root is put together in the server itself, without a root-sized image here.
std::optional<std::vector<std::pair<QRect, QImage>>>
DrawnMonitors(const WallpaperSpec &spec, const std::vector<Monitor> &monitors, QSize rootSize,
              bool swapped) {
    if (spec.Spanned || spec.Drawn.isEmpty() || swapped ||
        (spec.Fit != WallpaperFit::Composed && spec.Fit != WallpaperFit::Centre))
        return std::nullopt;
    std::vector<std::pair<QRect, QImage>> drawn;
    for (const Monitor &monitor : monitors) {
        const auto it = spec.Drawn.constFind(FileForMonitorAt(spec, monitor.Geometry));
        if (it == spec.Drawn.constEnd() || it->size() != monitor.Geometry.size() ||
            it->format() != QImage::Format_RGB32 ||
            !QRect(QPoint(0, 0), rootSize).contains(monitor.Geometry))
            return std::nullopt;
        drawn.emplace_back(monitor.Geometry, *it);
    }
    return drawn;
}

// A new root pixmap of the border colour with each monitor's picture put in its place.
xcb_pixmap_t UploadMonitors(xcb_connection_t *c, xcb_screen_t *screen, const QColor &border,
                            const std::vector<std::pair<QRect, QImage>> &monitors) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screen->width_in_pixels,
                      screen->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The layout is the common true-colour one (DrawableLayout): the colour is its own pixel.
    // Opaque where the root has an alpha channel (depth 32); the 24-bit root ignores the byte.
    const uint32_t foreground =
        screen->root_depth == 32 ? uint32_t(border.rgb()) : uint32_t(border.rgb()) & 0xFFFFFFu;
    xcb_create_gc(c, gc, pixmap, XCB_GC_FOREGROUND, &foreground);
    const QRect root(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    QRegion uncovered(root);
    for (const auto &[where, image] : monitors)
        uncovered -= where;
    for (const QRect &part : uncovered) {
        const xcb_rectangle_t rectangle{int16_t(part.x()), int16_t(part.y()),
                                        uint16_t(part.width()), uint16_t(part.height())};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &rectangle);
    }
    for (const auto &[where, image] : monitors)
        PutImage(c, pixmap, gc, screen->root_depth, image, where.topLeft());
    xcb_free_gc(c, gc);
    return pixmap;
}

// Makes the pixmap the root's background and keeps it after the connection ends. Done under a
// grab, so no other setter sees a half-done change.
void HandOver(xcb_connection_t *c, xcb_screen_t *screen, xcb_pixmap_t pixmap) {
    xcb_grab_server(c);
    const xcb_atom_t rootAtom = Atom(c, "_XROOTPMAP_ID", false);
    const xcb_atom_t esetrootAtom = Atom(c, "ESETROOT_PMAP_ID", false);
    // The previous setter left its pixmap on a connection kept for it; ending that
    // connection frees it. Only a pixmap that still exists is followed to its owner.
    const xcb_pixmap_t previous = PixmapProperty(c, screen->root, esetrootAtom);
    if (previous != XCB_NONE && previous != pixmap && DrawableExists(c, previous))
        xcb_kill_client(c, previous);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, rootAtom, XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, esetrootAtom, XCB_ATOM_PIXMAP, 32,
                        1, &pixmap);
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    xcb_ungrab_server(c);
}
} // namespace

X11RootDesktop::X11RootDesktop(QString display) : Display(std::move(display)) {}

QImage X11RootDesktop::Compose(const WallpaperSpec &spec, QSize rootSize,
                               const std::vector<Monitor> &monitors, QString *failed) {
    QImage root(rootSize, QImage::Format_RGB32);
    root.fill(spec.Border);
    std::map<QString, QImage> pictures;
    auto picture = [&](const QString &file) -> const QImage * {
        auto it = pictures.find(file);
        if (it == pictures.end()) {
            // What the program just drew, or the file read with the program's own decoders,
            // so that the desktop shows what the program's views show.
            QImage image = spec.Drawn.value(file).convertToFormat(QImage::Format_RGB32);
            if (image.isNull())
                try {
                    BitmapPicture bitmap;
                    JpegPicture jpeg;
                    if (LoadPictureByKind(PictureKindOfPath(file), OtherKind::ReadAsJpeg, file,
                                          bitmap, jpeg))
                        image = bitmap.Image().convertToFormat(QImage::Format_RGB32);
                } catch (...) {
                    image = QImage();
                }
            it = pictures.emplace(file, image).first;
        }
        if (it->second.isNull()) {
            if (failed)
                *failed = file;
            return nullptr;
        }
        return &it->second;
    };

    QPainter painter(&root);
    if (spec.Spanned) {
        const QImage *whole = picture(spec.File);
        if (!whole)
            return QImage();
        painter.drawImage(QPoint(0, 0), *whole);
        return root;
    }
    for (const Monitor &monitor : monitors) {
        const QImage *image = picture(FileForMonitorAt(spec, monitor.Geometry));
        if (!image)
            return QImage();
        DrawPlaced(painter, *image, monitor.Geometry, spec.Fit);
    }
    return root;
}

DesktopOutcome X11RootDesktop::Apply(const WallpaperSpec &spec) {
    auto fail = [&](const QString &why) {
        const QString message = QStringLiteral("X11: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };

    int screenNumber = 0;
    const QByteArray displayName = Display.toLocal8Bit();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(Display.isEmpty() ? nullptr : displayName.constData(), &screenNumber),
        &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return fail(QStringLiteral("cannot open the display %1")
                        .arg(Display.isEmpty() ? qEnvironmentVariable("DISPLAY") : Display));
    xcb_connection_t *c = connection.get();

    const xcb_setup_t *setup = xcb_get_setup(c);
    if (!ScreenNumbered(setup, screenNumber))
        return fail(QStringLiteral("no screen %1").arg(screenNumber));
    // Every X screen has a root of its own; the display's own screen goes first, as the
    // toolkit lists its monitors first.
    std::vector<int> screenNumbers{screenNumber};
    for (int n = 0; n < xcb_setup_roots_length(setup); ++n)
        if (n != screenNumber)
            screenNumbers.push_back(n);

    for (int n : screenNumbers) {
        xcb_screen_t *screen = ScreenNumbered(setup, n);
        const QString owner = DesktopWindowOwner(c, screen->root, ServerMonitors(c, screen));
        if (!owner.isEmpty())
            return fail(QStringLiteral("the picture would be hidden under the desktop window "
                                       "of %1, which draws the desktop over the root window")
                            .arg(owner));
    }

    const std::vector<MonitorFiles> matched = MatchMonitors(c, setup, screenNumbers, spec);
    const bool swapped =
        (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
    std::vector<std::pair<xcb_screen_t *, QImage>> roots;
    std::vector<std::pair<xcb_screen_t *, std::vector<std::pair<QRect, QImage>>>> drawnRoots;
    for (const MonitorFiles &onScreen : matched) {
        xcb_screen_t *screen = ScreenNumbered(setup, onScreen.ScreenNumber);
        if (!DrawableLayout(setup, screen)) {
            if (onScreen.ScreenNumber == screenNumber)
                return fail(
                    QStringLiteral("the root window's colour layout (depth %1) is not supported")
                        .arg(screen->root_depth));
            continue;
        }
        WallpaperSpec own = spec;
        own.Monitors = onScreen.Monitors;
        const QSize rootSize(screen->width_in_pixels, screen->height_in_pixels);
        if (auto drawn = DrawnMonitors(own, onScreen.Server, rootSize, swapped)) {
            drawnRoots.emplace_back(screen, std::move(*drawn));
            continue;
        }
        QString unreadable;
        QImage image = Compose(own, QSize(screen->width_in_pixels, screen->height_in_pixels),
                               onScreen.Server, &unreadable);
        if (image.isNull())
            return fail(QStringLiteral("cannot read the picture %1").arg(unreadable));
        if (swapped)
            SwapPixelBytes(image);
        roots.emplace_back(screen, std::move(image));
    }

    std::vector<std::pair<xcb_screen_t *, xcb_pixmap_t>> pixmaps;
    for (const auto &[screen, image] : roots)
        pixmaps.emplace_back(screen, UploadPixmap(c, screen, image));
    for (const auto &[screen, monitors] : drawnRoots)
        pixmaps.emplace_back(screen, UploadMonitors(c, screen, spec.Border, monitors));
    for (const auto &[screen, pixmap] : pixmaps) {
        HandOver(c, screen, pixmap);
        qCInfo(lcDesktop).noquote() << "X11 root pixmap" << Qt::hex << pixmap << Qt::dec << "for"
                                    << spec.File << "on root" << Qt::hex << screen->root;
    }
    // A round trip, so every request above has been carried out before the connection ends.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c))
        return fail(QStringLiteral("the connection to the display broke"));
    return {true, QString()};
}
