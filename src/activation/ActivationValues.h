#pragma once

#include "activation/WorkingArea.h"

#include <QSize>
#include <QString>

class ChangeJournal;
class Registry;

// The registry values enabling writes for pict4 and the log-in start, and their names.

// Under HKEY_LOCAL_MACHINE: the working-area size for the companion program. On Windows
// these go to the same key under HKEY_CURRENT_USER (PerUserRegistry), as the Run value does.
inline const QString VendorKey = QStringLiteral("Software\\Quillmarsh");
inline const QString ProgramKey = QStringLiteral("Software\\Quillmarsh\\Pictora");
// The Run value that starts the companion program at log-in.
inline const QString CompanionValueName = QStringLiteral("Pict4.exe");
// Under HKEY_CURRENT_USER, ProgramKey: the rotation position (the line of the exported
// list the next log-in starts from) and the last screen size known, kept per user.
inline const QString PositionValue = QStringLiteral("Next");
inline const QString ScreenWidthValue = QStringLiteral("ScreenWidth");
inline const QString ScreenHeightValue = QStringLiteral("ScreenHeight");

// The companion program beside this one.
QString CompanionProgramPath(const QString &programDir);
// What the log-in entry passes the companion: it may wait for a desktop still starting.
inline const QString CompanionLogInOption = QStringLiteral("--login");

// Beside "BestWidth" and "BestHeight": "1" when the area is each monitor's own size
// ("Scan"; the numbers are then the primary monitor's size at enabling, which is what
// readers that know no such value take for it), "0" when it is the numbers as they stand.
// An enable that wrote no such value left the area Unmarked.
inline const QString AreaKindValue = QStringLiteral("BestScan");
AreaKind AreaKindOfValue(const QString &value);

// Writes "BestWidth", "BestHeight" and the area's kind under the program's key, creating it.
void WriteWorkingArea(Registry &registry, int bestWidth, int bestHeight,
                      AreaKind kind = AreaKind::Fixed);

// Registers the companion program to start at every log-in.
void RegisterCompanion(Registry &registry, const QString &programDir);

// Writes the rotation position and the screen size under the user's part of the
// program's key, recording what was there before.
void WriteRotation(Registry &registry, ChangeJournal &journal, qint64 position, QSize screen);

// The file the desktop's "Wallpaper" value names, or empty.
QString StoredWallpaper(Registry &registry);
