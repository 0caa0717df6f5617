/*
 * Carries one wallpaper change across the state file, the desktop registry values and the running
 * desktop. NoteEarlierWallpaper reads what the state file named before into the result,
 * WriteWallpaper stores the new state lines and desktop values after handing the old ones to the
 * journal, and ShowThenRemoveEarlier asks the desktop to show the result and only then deletes
 * earlier bitmaps. ShowThenRemoveEarlier relies on the Earlier and StateFile fields that
 * NoteEarlierWallpaper fills, so the note has to come first.
 */
#include "activation/WallpaperChange.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationLog.h"
#include "activation/ChangeJournal.h"
#include "activation/LineReader.h"
#include "activation/OwnBitmaps.h"
#include "desktop/Desktop.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"

#include <QFileInfo>

// Made ends as the union of recorded and shown bitmaps, so a bitmap still on screen is a candidate
// for removal even when the state file did not record it as made; contains() compares exact
// strings, so no duplicate is added.
EarlierWallpaper ReadEarlierWallpaper(const QString &stateFile) {
    const QStringList lines = ReadStateLines(stateFile);
    EarlierWallpaper earlier;
    earlier.Shown = ShownBitmaps(lines);
    earlier.Made = RecordedBitmaps(lines);
    for (const QString &shown : earlier.Shown)
        if (!earlier.Made.contains(shown))
            earlier.Made << shown;
    return earlier;
}

void NoteEarlierWallpaper(WallpaperResult &wallpaper, const QString &stateFile) {
    wallpaper.StateFile = stateFile;
    wallpaper.Earlier = ReadEarlierWallpaper(stateFile);
    // Until the desktop takes the new wallpaper, the state file names the new bitmaps and also
    // those still shown, so neither set is lost if the run stops here.
    wallpaper.StateLines = StateFileLines(wallpaper.Made, wallpaper.Earlier.Shown);
}

QStringList ReadStateLines(const QString &stateFile) {
    QStringList lines;
    // A missing path, or one that is not a regular file, reads as an empty list.
    if (!QFileInfo(stateFile).isFile())
        return lines;
    try {
        LineReader reader(stateFile);
        QByteArray line;
        // The line cap bounds the work however large the file is; an open failure is treated like
        // a missing file.
        while (lines.size() < MaxStateLines && reader.Next(line))
            lines << reader.Text(line);
    } catch (const EFOpenError &) {
    }
    return lines;
}

void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile, Registry &registry,
                    ChangeJournal &journal) {
    // The old state file goes to the journal before SaveLines overwrites it.
    journal.KeepFile(stateFile, MaxStateFileBytes);
    SaveLines(stateFile, wallpaper.StateLines);

    // All three values are kept, even when only Wallpaper is written below.
    for (const char *name : {"Wallpaper", "TileWallpaper", "WallpaperStyle"})
        journal.KeepValue(RootKey::CurrentUser, DesktopKey, QLatin1String(name));
    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(DesktopKey, false);
    registry.WriteString(QStringLiteral("Wallpaper"), wallpaper.Wallpaper);
    // An empty Tile means no placement code: TileWallpaper and WallpaperStyle keep what the
    // desktop had, and Style is never written without Tile.
    if (!wallpaper.Tile.isEmpty()) {
        registry.WriteString(QStringLiteral("TileWallpaper"), wallpaper.Tile);
        registry.WriteString(QStringLiteral("WallpaperStyle"), wallpaper.Style);
    }
    registry.CloseKey();
}

QString ShowThenRemoveEarlier(WallpaperResult &wallpaper, Desktop &desktop,
                              const QString &windowsDir) {
    const DesktopOutcome outcome = desktop.Apply(wallpaper.Spec);
    // What the desktop drew for itself is the wallpaper's too, kept and removed with it.
    if (outcome.Applied)
        for (const QString &made : outcome.Made)
            if (IsOwnBitmap(made, windowsDir))
                wallpaper.Made << made;
    if (outcome.Applied)
        wallpaper.DesktopNote = outcome.Message;
    // The new wallpaper itself is kept too: a picture shown as it is may be an earlier one.
    const QStringList current = wallpaper.Made + QStringList{wallpaper.Wallpaper};
    if (!outcome.Applied) {
        // The one still on screen and the new one stay; one that never showed goes.
        for (const QString &earlier : wallpaper.Earlier.Made)
            if (!NamesFile(wallpaper.Earlier.Shown, earlier) && !NamesFile(current, earlier))
                RemoveOwnBitmap(earlier, windowsDir);
        return outcome.Message.isEmpty() ? QStringLiteral("The desktop did not take the wallpaper.")
                                         : outcome.Message;
    }
    // Taken: every earlier bitmap not among the current ones goes, including the one that was on
    // screen.
    for (const QString &earlier : wallpaper.Earlier.Made)
        if (!NamesFile(current, earlier))
            RemoveOwnBitmap(earlier, windowsDir);
    // The state file names the new bitmaps alone from now on.
    if (!wallpaper.StateFile.isEmpty() && wallpaper.StateLines != StateFileLines(wallpaper.Made)) {
        try {
            SaveLines(wallpaper.StateFile, StateFileLines(wallpaper.Made));
        } catch (const PlatformError &error) {
            qCWarning(lcActivation).noquote() << error.message();
        }
    }
    // An empty string tells the caller the desktop took the wallpaper.
    return QString();
}

QString DesktopRefusalText(const QString &detail) {
    return QStringLiteral(
               "Рабочий стол не принял новую картинку: на экране остались прежние обои, "
               "ничего не потеряно. Список включён, и картинки будут сменяться при каждом "
               "входе в систему. Чтобы сменить обои сейчас, устраните причину, указанную "
               "ниже, и запустите pict4 или войдите в систему заново.\n\nПричина: %1")
        .arg(detail);
}
