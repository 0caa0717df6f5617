#pragma once

#include "BestView.h"
#include "PictureList.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class Registry;
class WorkBitmap;
class WorkJpeg;

// Under HKEY_LOCAL_MACHINE: the working-area size for the companion program.
inline const QString VendorKey = QStringLiteral("Software\\Quillmarsh");
inline const QString ProgramKey = QStringLiteral("Software\\Quillmarsh\\Pictora");
// The Run value that starts the companion program at log-in.
inline const QString CompanionValueName = QStringLiteral("Pict4.exe");
inline const QString DeleteFileLine = QStringLiteral("delete file");
inline const QString ActiveLine = QStringLiteral("active=2");

// The exported picture list under the Windows directory.
QString ExportListPath(const QString &windowsDir);
// The companion program beside this one.
QString CompanionProgramPath(const QString &programDir);
// Where a temporary bitmap goes when the name beside its picture is taken.
QString OwnBitmapFolder(const QString &windowsDir);

// Writes "BestWidth" and "BestHeight" under the program's key, creating it.
void WriteWorkingArea(Registry &registry, int bestWidth, int bestHeight);

// Writes the entries in the order drawn from `seed` to the exported list file, one
// "path|attribute" line each. Returns the index of the entry on the first line, or -1 for
// an empty list (nothing is written then).
int ExportPictureList(const std::vector<PictureEntry> &entries, quint32 seed,
                      const QString &exportPath);
// Writes the entries in the given order, replacing the file.
void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath);

// Registers the companion program to start at every log-in.
void RegisterCompanion(Registry &registry, const QString &programDir);

// The path of the temporary bitmap made from `picture`: beside it with "bmp" in place of
// its last three characters, unless a file of that name exists.
QString TemporaryBitmapPath(const QString &picture, const QString &windowsDir);

struct WallpaperRequest {
    QString Picture;
    QString Attribute;
    QString WindowsDir;
    QString StateFile;
    QSize Screen;
    int BestWidth = 0;
    int BestHeight = 0;
};

struct WallpaperResult {
    QString Wallpaper;               // the file written as "Wallpaper"
    QString Tile;                    // "TileWallpaper", empty when not written
    QString Style;                   // "WallpaperStyle", empty when not written
    std::optional<EdgeRect> DrawRect; // the best-view rectangle drawn into
    QStringList StateLines;          // what the state file now holds
    QString DesktopMessage;          // why the running desktop did not take it, or empty
};

// Makes the picture the desktop wallpaper now: deletes the temporary bitmap of an earlier
// enable, converts or composes the picture when needed, writes the state file and the
// desktop values, and tells the running desktop.
WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             WorkBitmap &bitmap, WorkJpeg &jpeg);

// The temporary bitmap that the state file's lines name for deletion, or empty.
QString RecordedBitmap(const QStringList &stateLines);

// Removes the program's key, the exported list, the temporary bitmap named in the state
// file, the state file and the Run value. Missing items are skipped silently.
void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile);
