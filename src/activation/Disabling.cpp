#include "activation/Disabling.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationLock.h"
#include "activation/ActivationValues.h"
#include "activation/OwnBitmaps.h"
#include "activation/WallpaperChange.h"
#include "platform/Autostart.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile,
                      int lockWaitMs) {
    // A companion run in progress finishes before anything is removed, and none starts
    // until all is gone, so nothing re-enables after a disable. Nothing is done unlocked.
    ActivationLock lock(windowsDir);
    AcquireOrRefuse(lock, windowsDir, lockWaitMs);
    RemoveCrashLeftovers(windowsDir);

    // The desktop's setting keeps naming the bitmap it shows: that one stays, until the
    // next enable replaces it. So does the one "Wallpaper" names.
    const EarlierWallpaper earlier = ReadEarlierWallpaper(stateFile);
    QStringList keep = earlier.Shown;
    const QString stored = StoredWallpaper(registry);
    if (!stored.isEmpty())
        keep << stored;

    registry.SetRootKey(RootKey::LocalMachine);
    registry.DeleteKey(VendorKey);
    DeleteFileAt(ExportListPath(windowsDir));
    // A state file removed by hand must not leave the log-in registration behind with no
    // way to remove it: skip what it would have named and finish the rest. Only the
    // program's own bitmaps are ever deleted, whatever the state file names.
    for (const QString &recorded : earlier.Made)
        if (!NamesFile(keep, recorded))
            RemoveOwnBitmap(recorded, windowsDir);
    RemoveOwnBitmapsExcept(windowsDir, keep);
    QDir().rmdir(OwnBitmapFolder(windowsDir)); // only when nothing is left in it
    DeleteFileAt(stateFile);
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.DeleteValue(CompanionValueName);
    registry.CloseKey();
    SystemAutostart().Remove(CompanionValueName);
    registry.SetRootKey(RootKey::CurrentUser);
    registry.DeleteKey(VendorKey);
}

bool AnyActivationLeft(Registry &registry, const QString &stateFile) {
    if (QFileInfo::exists(stateFile))
        return true;
    const QString entry = SystemAutostart().EntryPath(CompanionValueName);
    if (!entry.isEmpty() && QFileInfo::exists(entry))
        return true;
    registry.SetRootKey(RootKey::LocalMachine);
    bool left =
        registry.OpenKey(RunKey, false) && registry.ReadValue(CompanionValueName).has_value();
    registry.CloseKey();
    registry.SetRootKey(RootKey::CurrentUser);
    left = left || registry.OpenKey(ProgramKey, false);
    registry.CloseKey();
    return left;
}