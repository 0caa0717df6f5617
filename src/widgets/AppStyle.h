#pragma once

// The program's style over the toolkit's own:
// - hints show at once instead of after the toolkit's usual pause; they stay up about ten
//   seconds, which is the toolkit's own time for short hints;
// - a tool bar's overflow arrow is read when first drawn, not when the tool bar is made:
//   the main window never shows it, and reading it loads every image-format plugin.
void InstallAppStyle();
