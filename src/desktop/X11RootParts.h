#pragma once

#include "desktop/DesktopTypes.h"

#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the X11 root window back end's files share. Not for use outside the back end.
namespace x11 {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> Own(T *reply) {
    return Reply<T>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name, bool onlyIfExists);

// A monitor's rectangle and the picture drawn for it, at its size.
using PlacedImage = std::pair<QRect, QImage>;

// Each monitor's picture as the program just drew it, when every monitor of the screen has
// one of exactly its size (a best view: shown pixel for pixel) in the server's own byte order.
// Then the root is put together in the server itself, without a root-sized image here.
std::optional<std::vector<PlacedImage>> DrawnMonitors(const WallpaperSpec &spec,
                                                      const std::vector<Monitor> &monitors,
                                                      QSize rootSize, bool swapped);
void SwapPixelBytes(QImage &image);

// A new pixmap with the image drawn into it.
xcb_pixmap_t UploadPixmap(xcb_connection_t *c, xcb_screen_t *screen, const QImage &image);
// A new root pixmap of the border colour with each monitor's picture put in its place.
xcb_pixmap_t UploadMonitors(xcb_connection_t *c, xcb_screen_t *screen, const QColor &border,
                            const std::vector<PlacedImage> &monitors);
// Makes the pixmap the root's background and keeps it after the connection ends. Done under a
// grab, so no other setter sees a half-done change.
void HandOver(xcb_connection_t *c, xcb_screen_t *screen, xcb_pixmap_t pixmap);

} // namespace x11
