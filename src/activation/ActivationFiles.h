#pragma once

#include "platform/Paths.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The files that enabling writes and the companion program reads, in one place so that
// the two can never disagree about where they are or what their lines say. Every name is
// under the Windows directory; without one it starts at the root, never at whatever
// folder the program was started from.

// The exported picture list.
QString ExportListPath(const QString &windowsDir);
// The state file: its existence means "enabled".
QString StateFileFor(const QString &windowsDir);
// The lock that enabling, disabling and the companion hold while they change things.
QString RunLockPath(const QString &windowsDir);
// The program's own folder for converted and composed wallpaper bitmaps.
QString OwnBitmapFolder(const QString &windowsDir);

// The state file: "active=2", then a "delete file" line and a path for every bitmap made
// for the wallpaper. The first pair names the file set as "Wallpaper", so a reader that
// knows only one pair still finds it.
inline const QString ActiveLine = QStringLiteral("active=2");
inline const QString DeleteFileLine = QStringLiteral("delete file");
// After them, while the desktop refuses new wallpapers, a "shown file" line and a path for
// every bitmap of an earlier one that it still shows.
inline const QString ShownFileLine = QStringLiteral("shown file");
// The most lines a reader takes from a state file: one bitmap for each of many monitors,
// made and still shown.
inline constexpr int MaxStateLines = 1 + 4 * 64;
// The largest state file the program writes: its lines, each a path of at most 4096 bytes.
// A larger one is damaged, and never read whole.
inline constexpr qint64 MaxStateFileBytes = qint64(MaxStateLines) * 4100;

QStringList StateFileLines(const QStringList &madeBitmaps, const QStringList &shownBitmaps = {});
// The first bitmap the lines name for deletion, or empty.
QString RecordedBitmap(const QStringList &stateLines);
// Every bitmap the lines name for deletion, in order.
QStringList RecordedBitmaps(const QStringList &stateLines);
// The bitmaps the desktop shows: those of "shown file" lines, or when there are none (the
// desktop took the last wallpaper) the ones made for it.
QStringList ShownBitmaps(const QStringList &stateLines);

// One line of the exported list: "path|placement", with its line end; empty when the code
// page cannot hold the path (the list is then written as UTF-8 with a byte-order mark).
QByteArray ExportedLineBytes(const QString &path, const QString &attribute,
                             TextForm form = TextForm::InCodePage,
                             CodePage codePage = SystemCodePage);

// One line of the exported list taken apart.
struct ExportedLine {
    QString Path;
    QString Attribute;
    QString Problem; // why the line cannot be used, empty when it can
};

// Windows paths cannot hold "|", so the line is cut at the first one there; elsewhere a
// path may hold it, and the placement (which never does) follows the last one.
ExportedLine ParseExportedLine(const QString &line, PathStyle style = NativePathStyle());
