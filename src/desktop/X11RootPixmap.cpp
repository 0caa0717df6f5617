#include "desktop/X11RootParts.h"

#include <QRegion>

#include <algorithm>
#include <cstring>

// The root pixmap: uploaded to the server and published in the root's properties.

namespace {
using x11::Own;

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
} // namespace

namespace x11 {
xcb_atom_t Atom(xcb_connection_t *connection, const char *name, bool onlyIfExists) {
    auto reply = Own(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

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

xcb_pixmap_t UploadMonitors(xcb_connection_t *c, xcb_screen_t *screen, const QColor &border,
                            const std::vector<PlacedImage> &monitors) {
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
} // namespace x11
