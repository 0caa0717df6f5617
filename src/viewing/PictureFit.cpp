#include "viewing/PictureFit.h"

bool IsWide(int width, int height) {
    return 3LL * width >= 4LL * height;
}

bool IsStandard(int width, int height) {
    return 3LL * width == 4LL * height;
}

namespace {
// Floor and ceiling of n / d for d > 0, exact for every sign of n.
qint64 FloorDiv(qint64 n, qint64 d) {
    return n / d - (n % d != 0 && n < 0 ? 1 : 0);
}
qint64 CeilDiv(qint64 n, qint64 d) {
    return n / d + (n % d != 0 && n > 0 ? 1 : 0);
}
} // namespace

// In whole numbers: the margins are fractions with the picture's side as denominator, so
// no binary rounding can move an edge (75 x 75 in 210 x 158 has a left margin of exactly
// 26, which double arithmetic puts a hair above).
EdgeRect FitRect(int width, int height, int boxWidth, int boxHeight) {
    const qint64 W = width, H = height, BW = boxWidth, BH = boxHeight;
    if (IsWide(width, height)) {
        // Top margin (BH - BW * H / W) / 2, rounded up.
        const int t = int(CeilDiv(BH * W - BW * H, 2 * W));
        return {0, t, boxWidth, boxHeight - t};
    }
    // Side margin d = (BW - BH * W / H) / 2; left edge Ceil(d), right edge Ceil(BW - d),
    // which is BW - Floor(d).
    const qint64 n = BW * H - BH * W;
    return {int(CeilDiv(n, 2 * H)), 0, int(BW - FloorDiv(n, 2 * H)), boxHeight};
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
