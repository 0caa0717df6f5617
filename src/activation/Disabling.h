#pragma once

#include "desktop/DesktopSession.h"

#include <QString>

class Registry;

// Removes the program's key, the exported list, the bitmaps made for the wallpaper but the
// one the desktop shows (the desktop's setting never names a missing file), the state
// file, the Run value, the log-in entry and the rotation position. Missing items are
// skipped, so a disable cut short can be finished. Waits up to `lockWaitMs` for a
// companion run at work; throws PlatformError, with nothing changed, when it cannot take
// the run lock.
void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile,
                      int lockWaitMs = CommandLockWaitMs);

// True while anything an enable makes is left: the state file, the Run value, the log-in
// entry or the per-user key. Then there is something for "Выключить" to remove.
bool AnyActivationLeft(Registry &registry, const QString &stateFile);
