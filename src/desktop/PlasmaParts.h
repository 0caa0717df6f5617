#pragma once

#include "desktop/DesktopTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the Plasma back end's files share: the read-back's answer, the administrator's lock
// and the tiles. Not for use outside the back end.
namespace plasma {

inline const QString ImagePlugin = QStringLiteral("org.kde.image");

// "done/all" with both equal and not zero.
bool AllConfirmed(const QString &printed);

// A desktop the read-back found holding something else, and what it holds.
struct UnkeptDesktop {
    QString Id;
    QString Image;
};
std::vector<UnkeptDesktop> UnkeptDesktops(const QString &printed);

// The shell's layout files, the user's first, then those an administrator put in place.
QStringList ShellLayoutFiles();
// Where, of the given layout files, the image of every one of these desktops is locked;
// empty when one of them is not.
QString LockingFile(const QStringList &layoutFiles, const std::vector<UnkeptDesktop> &desktops);

// Turns the wallpaper asked for into the picture tiled over a bitmap for every monitor, in
// `folder`; the files written go into `made`. Says why when it cannot.
std::optional<QString> ComposeTiles(WallpaperSpec &spec, const QString &folder, QStringList &made);
// Tiles made for earlier wallpapers, all but `keep`.
void RemoveTilesExcept(const QString &folder, const QStringList &keep);

} // namespace plasma
