#pragma once

// Hints show at once instead of after the toolkit's usual pause; they stay up about ten
// seconds, which is the toolkit's own time for short hints.
void ShowHintsWithoutDelay();
