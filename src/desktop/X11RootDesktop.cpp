#include "desktop/X11RootDesktop.h"
#include "desktop/X11RootParts.h"

#include "desktop/Refusal.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

// The X11 root window back end: the server's screens and monitors, the desktop window that
// would hide the root, and the change from opening the display to handing the pixmaps over.

namespace {
using x11::Atom;
using x11::Own;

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

// The X screens in the order they are drawn: every X screen has a root of its own; the
// display's own screen goes first, as the toolkit lists its monitors first.
std::vector<int> ScreenOrder(const xcb_setup_t *setup, int own) {
    std::vector<int> screenNumbers{own};
    for (int n = 0; n < xcb_setup_roots_length(setup); ++n)
        if (n != own)
            screenNumbers.push_back(n);
    return screenNumbers;
}

// The program whose desktop window covers a monitor of any of these screens, or empty.
QString HidingProgram(xcb_connection_t *c, const xcb_setup_t *setup,
                      const std::vector<int> &screenNumbers) {
    for (int n : screenNumbers) {
        xcb_screen_t *screen = ScreenNumbered(setup, n);
        const QString owner = DesktopWindowOwner(c, screen->root, ServerMonitors(c, screen));
        if (!owner.isEmpty())
            return owner;
    }
    return QString();
}

// What goes on one root: a picture of the whole root, or the monitors' pictures as the
// program drew them.
struct RootPicture {
    xcb_screen_t *Screen;
    QImage Whole; // null when Monitors holds the pictures
    std::vector<x11::PlacedImage> Monitors = {};
};

// Every drawable root's picture; nothing, with why in *problem, when the display's own root
// cannot be drawn or a picture cannot be read. Another screen's root of a layout we do not
// draw is left as it is.
std::optional<std::vector<RootPicture>> DrawRoots(xcb_connection_t *c, const WallpaperSpec &spec,
                                                  int ownScreen, QString *problem) {
    const xcb_setup_t *setup = xcb_get_setup(c);
    const std::vector<MonitorFiles> matched =
        MatchMonitors(c, setup, ScreenOrder(setup, ownScreen), spec);
    const bool swapped =
        (setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
    std::vector<RootPicture> roots;
    for (const MonitorFiles &onScreen : matched) {
        xcb_screen_t *screen = ScreenNumbered(setup, onScreen.ScreenNumber);
        if (!DrawableLayout(setup, screen)) {
            if (onScreen.ScreenNumber != ownScreen)
                continue;
            *problem = QStringLiteral("the root window's colour layout (depth %1) is not supported")
                           .arg(screen->root_depth);
            return std::nullopt;
        }
        WallpaperSpec own = spec;
        own.Monitors = onScreen.Monitors;
        const QSize rootSize(screen->width_in_pixels, screen->height_in_pixels);
        if (auto drawn = x11::DrawnMonitors(own, onScreen.Server, rootSize, swapped)) {
            roots.push_back({screen, QImage(), std::move(*drawn)});
            continue;
        }
        QString unreadable;
        QImage image = X11RootDesktop::Compose(own, rootSize, onScreen.Server, &unreadable);
        if (image.isNull()) {
            *problem = QStringLiteral("cannot read the picture %1").arg(unreadable);
            return std::nullopt;
        }
        if (swapped)
            x11::SwapPixelBytes(image);
        roots.push_back({screen, std::move(image)});
    }
    return roots;
}

// Uploads every root's picture, then makes each the root's background: the whole pictures
// first, then those put together from the monitors' pictures.
void Publish(xcb_connection_t *c, const std::vector<RootPicture> &roots,
             const WallpaperSpec &spec) {
    std::vector<std::pair<xcb_screen_t *, xcb_pixmap_t>> pixmaps;
    for (const RootPicture &root : roots)
        if (!root.Whole.isNull())
            pixmaps.emplace_back(root.Screen, x11::UploadPixmap(c, root.Screen, root.Whole));
    for (const RootPicture &root : roots)
        if (root.Whole.isNull())
            pixmaps.emplace_back(root.Screen,
                                 x11::UploadMonitors(c, root.Screen, spec.Border, root.Monitors));
    for (const auto &[screen, pixmap] : pixmaps) {
        x11::HandOver(c, screen, pixmap);
        qCInfo(lcDesktop).noquote() << "X11 root pixmap" << Qt::hex << pixmap << Qt::dec << "for"
                                    << spec.File << "on root" << Qt::hex << screen->root;
    }
}
} // namespace

X11RootDesktop::X11RootDesktop(QString display) : Display(std::move(display)) {}

DesktopOutcome X11RootDesktop::Apply(const WallpaperSpec &spec) {
    const QString name = QStringLiteral("X11");
    int screenNumber = 0;
    const QByteArray displayName = Display.toLocal8Bit();
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(Display.isEmpty() ? nullptr : displayName.constData(), &screenNumber),
        &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return Refused(name,
                       QStringLiteral("cannot open the display %1")
                           .arg(Display.isEmpty() ? qEnvironmentVariable("DISPLAY") : Display));
    xcb_connection_t *c = connection.get();

    const xcb_setup_t *setup = xcb_get_setup(c);
    if (!ScreenNumbered(setup, screenNumber))
        return Refused(name, QStringLiteral("no screen %1").arg(screenNumber));
    const QString owner = HidingProgram(c, setup, ScreenOrder(setup, screenNumber));
    if (!owner.isEmpty())
        return Refused(name, QStringLiteral("the picture would be hidden under the desktop window "
                                            "of %1, which draws the desktop over the root window")
                                 .arg(owner));

    QString problem;
    const std::optional<std::vector<RootPicture>> roots =
        DrawRoots(c, spec, screenNumber, &problem);
    if (!roots)
        return Refused(name, problem);
    Publish(c, *roots, spec);
    // A round trip, so every request above has been carried out before the connection ends.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c))
        return Refused(name, QStringLiteral("the connection to the display broke"));
    return {true, QString()};
}
