#pragma once

#include "desktop/Desktop.h"

#include <QtPlugin>

#include <memory>

// The desktops that read their wallpaper from GSettings, each with its own schema.
enum class GSettingsFamily { Gnome, Cinnamon, Mate };

// What the GSettings plug-in offers: a back end of a family. The plug-in links GIO, which
// the main window's start never pays for; both programs load it on first use.
class GSettingsBackEnds {
public:
    virtual ~GSettingsBackEnds() = default;
    // schemaDirectory: compiled schemas to use instead of the system's (tests).
    virtual std::unique_ptr<Desktop> Make(GSettingsFamily family,
                                          const QString &schemaDirectory) = 0;
};

// Raise the number whenever Desktop, DesktopTypes.h or this interface changes: a plug-in
// left from another version would be called through a layout it was not built for, so
// one with another identifier is refused unloaded.
#define PICTORA_GSETTINGS_IID "org.pictora.desktop.GSettingsBackEnds/1"
Q_DECLARE_INTERFACE(GSettingsBackEnds, PICTORA_GSETTINGS_IID)
