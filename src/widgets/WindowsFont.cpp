#include "widgets/WindowsFont.h"

#include <QFontMetrics>

QFont WindowsFont(const QString &family, int characterHeight) {
#ifdef Q_OS_WIN
    QFont font(family);
#else
    QFont font(QStringLiteral("DejaVu Sans"));
#endif
    // The dialog font's character height counts its internal leading, which the pixel
    // size does not; the small bitmap font has none.
    const bool hasLeading = family != QLatin1String("Small Fonts");
    font.setPixelSize(qMax(1, hasLeading ? int(characterHeight * 0.85 + 0.5) : characterHeight));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont NarrowFont(int characterHeight) {
#ifdef Q_OS_WIN
    return WindowsFont(QStringLiteral("Small Fonts"), characterHeight);
#else
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPixelSize(qMax(1, characterHeight));
    font.setStyleHint(QFont::SansSerif);
    return font;
#endif
}

QFont FontFitting(QFont font, const QString &text, int width) {
    for (int size = font.pixelSize(); size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            return font;
    }
    font.setPixelSize(6);
    return font;
}
