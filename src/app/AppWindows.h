#pragma once

class DesktopSession;

// Creates the five windows in their order: main window, options, progress, viewer,
// directory chooser. Each window's creation event runs as part of its creation.
// The windows show wallpapers through the program's desktop session, which outlives them.
void CreateAppWindows(DesktopSession &session);
void DestroyAppWindows();
