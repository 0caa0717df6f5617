#include "desktop/PlasmaDesktop.h"
#include "desktop/PlasmaParts.h"

#include "desktop/Screen.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QBrush>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>

// Tiled pictures drawn for the shell: a bitmap the screen's size, tiled from the top-left
// corner, in place of a tile the shell would lay out from the middle.

namespace {

// A file name of our own in the tile folder, after the picture's name.
QString NewTileFile(const QString &folder, const QString &picture) {
    QDir().mkpath(folder);
    const QString base = QFileInfo(picture).completeBaseName().left(80);
    QTemporaryFile file(folder + QLatin1Char('/') + base + QStringLiteral("-tile-XXXXXX.bmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.close();
    return file.fileName();
}
} // namespace

namespace plasma {
std::optional<QString> ComposeTiles(WallpaperSpec &spec, const QString &folder, QStringList &made) {
    BitmapPicture picture;
    try {
        picture.LoadFromFile(spec.File);
    } catch (const PlatformError &error) {
        return error.message();
    }
    std::vector<Monitor> screens;
    for (const MonitorWallpaper &monitor : spec.Monitors)
        screens.push_back(monitor.Screen);
    // Every screen the window system has, even where a fixed screen size was set for
    // composing; without any, the screen of that size.
    if (screens.empty())
        screens = WindowSystemMonitors();
    if (screens.empty())
        screens = Monitors();
    WallpaperSpec tiled = spec;
    tiled.Fit = WallpaperFit::Composed;
    tiled.Monitors.clear();
    const QImage image = picture.Image();
    for (const Monitor &screen : screens) {
        const QString file = NewTileFile(folder, spec.File);
        if (!file.isEmpty())
            made << file;
        if (file.isEmpty())
            return QStringLiteral("cannot write in %1").arg(QDir::toNativeSeparators(folder));
        // Written as the program's other bitmaps are: whole and synced, or not at all.
        BitmapPicture tile;
        tile.SetImage(PlasmaDesktop::Tiled(image, screen.Geometry.size()));
        try {
            tile.SaveToFile(file);
        } catch (const PlatformError &error) {
            return error.message();
        }
        tiled.Monitors.push_back({screen, file});
    }
    tiled.File = made.first();
    spec = tiled;
    return std::nullopt;
}

void RemoveTilesExcept(const QString &folder, const QStringList &keep) {
    const QDir dir(folder);
    const QStringList tiles{QStringLiteral("*-tile-*.bmp"), QStringLiteral("tile-*.png")};
    for (const QString &name : dir.entryList(tiles, QDir::Files)) {
        const QString path = dir.filePath(name);
        if (!keep.contains(path))
            QFile::remove(path);
    }
}
} // namespace plasma

QString PlasmaDesktop::DefaultTileFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/plasma-tiles");
}

QImage PlasmaDesktop::Tiled(const QImage &picture, QSize size) {
    QImage tiled(size, QImage::Format_RGB32);
    tiled.fill(Qt::black);
    if (!picture.isNull()) {
        // A texture brush repeats the picture from the top-left corner in one call, however
        // small the picture (one drawing per copy took seconds for a 1x1 picture at 4K).
        QPainter painter(&tiled);
        painter.fillRect(QRect(QPoint(0, 0), size), QBrush(picture));
    }
    return tiled;
}
