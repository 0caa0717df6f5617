#include "PictureFit.h"

#include <cmath>

bool IsWide(int width, int height) { return 3LL * width >= 4LL * height; }

bool IsStandard(int width, int height) { return 3LL * width == 4LL * height; }

EdgeRect FitRect(int width, int height, int boxWidth, int boxHeight) {
    if (IsWide(width, height)) {
        const double h = double(boxWidth) / width * height;
        const int t = int(std::ceil((boxHeight - h) * 0.5));
        return {0, t, boxWidth, boxHeight - t};
    }
    const double w = double(boxHeight) / height * width;
    const double d = (boxWidth - w) * 0.5;
    return {int(std::ceil(d)), 0, int(std::ceil(boxWidth - d)), boxHeight};
}

QString DimensionsText(int width, int height) {
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

QString FormatThousands(qint64 value) {
    QString s = QString::number(value);
    qsizetype p = s.size() + 1;
    while (p > 4) {
        p -= 3;
        s.insert(p - 1, QLatin1Char('.'));
    }
    return s;
}

QString InformationText(int width, int height, qint64 bytes) {
    return DimensionsText(width, height) +
           (IsStandard(width, height) ? QStringLiteral("  стандарт  ")
                                      : QStringLiteral("  не стандарт  ")) +
           FormatThousands(bytes) + QStringLiteral(" Байт");
}
