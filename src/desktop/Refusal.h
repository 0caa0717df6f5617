#pragma once

#include "desktop/DesktopTypes.h"

// A back end that could not show the wallpaper: its name and why, as one line. The back end
// only returns it; the caller decides where it is said (an error box, standard error), so
// that it is said once.
inline DesktopOutcome Refused(const QString &backEnd, const QString &reason) {
    // One pass, so a '%' in the reason (a file name) is not taken for a marker.
    return {false, QStringLiteral("%1: %2").arg(backEnd, reason)};
}
