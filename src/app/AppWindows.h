#pragma once

// Creates the five windows in their order: main window, options, progress, viewer,
// directory chooser. Each window's creation event runs as part of its creation.
void CreateAppWindows();
void DestroyAppWindows();
