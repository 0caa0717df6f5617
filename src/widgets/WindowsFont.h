#pragma once

#include <QFont>
#include <QString>

// A font given as its family and character height in pixels, leading included.
// "MS Sans Serif" and "Small Fonts" exist only on Windows; elsewhere a sans-serif font
// with Cyrillic glyphs of the same height.
QFont WindowsFont(const QString &family, int characterHeight);

// The small narrow font of short lines in small labels. Elsewhere than on Windows it is
// the condensed cut of the sans-serif stand-in, which is much narrower than its regular one.
QFont NarrowFont(int characterHeight);
// `font` at the largest pixel size, up to its own, at which `text` takes at most `width`
// pixels; never below 6 pixels.
QFont FontFitting(QFont font, const QString &text, int width);
