#pragma once

#include "desktop/DesktopTypes.h"

#include <QColor>
#include <QString>

#include <utility>
#include <vector>

// What the sway and swaybg back ends share. Not for use outside them.
namespace sway {

// The files to show, per output name: "*" first, for every output, then the monitors named,
// which override it.
std::vector<std::pair<QString, QString>> OutputFiles(const WallpaperSpec &spec);
// The first of those files that does not exist; empty when all do.
QString MissingFile(const WallpaperSpec &spec);

inline QString ColourHex(const QColor &colour) {
    return colour.name(QColor::HexRgb);
}

} // namespace sway
