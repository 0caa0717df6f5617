#pragma once

#include <QSize>
#include <QString>

class Registry;

// What the companion did at a log-in.
struct CompanionOutcome {
    bool Applied = false;
    int Index = -1;    // the line of the exported list that became the wallpaper
    QString Wallpaper; // the file written as "Wallpaper"
};

// The companion's work at every log-in: while the manager is enabled (the state file
// exists), the next picture of the exported list becomes the wallpaper with its
// placement, and the position moves on for the next log-in. The position is kept beside
// the working area under the program's key, so disabling removes it too.
CompanionOutcome RunCompanion(Registry &registry, QSize screen);
