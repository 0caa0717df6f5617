#pragma once

#include "desktop/GSettingsPlugin.h"

#include <QStringList>

#include <memory>

// The GSettings back end (and GIO with it) comes from a plug-in loaded when a wallpaper is
// first shown, so that the main window's start does not pay for a library it may never
// use. The plug-in lies beside the program (a build) or in the installed module folder.
// Where it cannot be loaded, or was built for another version, the back end that stands
// in shows nothing and says why on Apply.
std::unique_ptr<Desktop> LoadGSettingsDesktop(GSettingsFamily family);

// The same from the first of `candidates` that exists.
std::unique_ptr<Desktop> LoadGSettingsDesktopFrom(const QStringList &candidates,
                                                  GSettingsFamily family);
