#pragma once

#include "desktop/GSettingsDesktop.h"

#include <memory>

// The main window loads the GSettings back end (and GIO with it) from a module of its own
// when a wallpaper is first shown, so that its start does not pay for a library it may
// never use. The module lies beside the program (a build) or in the installed module
// folder. Where it cannot be loaded, the back end that stands in says why on Apply.
std::unique_ptr<Desktop> LoadGSettingsDesktop(GSettingsFamily family);

// The module's one entry point: a back end of the family, owned by the caller.
using MakeGSettingsDesktopFunction = Desktop *(int family);
inline constexpr char MakeGSettingsDesktopName[] = "PictoraMakeGSettingsDesktop";
