#pragma once

// What a best view's working area stands for, as enabling stores it for pict4.
enum class AreaKind {
    // Stored by an enable that did not say: taken as each monitor's own size while it
    // equals the primary monitor's size (what "Scan" was read as), as the numbers otherwise.
    Unmarked,
    Fixed,      // the numbers, on every monitor
    EachScreen, // "Scan": each monitor's own size, whatever the numbers say
};
