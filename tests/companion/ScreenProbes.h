#pragma once

// Colours looked for at points of a real desktop's screenshot, for the tests that run a
// desktop shell and photograph what it shows.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

inline const QRgb Red = qRgb(255, 0, 0), Lime = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255),
                  Yellow = qRgb(255, 255, 0), Black = qRgb(0, 0, 0);

// Within what a shell's scaling and colour handling may change.
inline bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
           std::abs(qBlue(a) - qBlue(b)) <= 40;
}

struct Probe {
    QPoint At;
    QRgb Colour;
};

// Each probe's colour in the screenshot; `context` (the session's log) goes with a miss.
inline void ExpectProbesIn(const QImage &shot, const std::vector<Probe> &probes, int line,
                           const QString &context) {
    ASSERT_FALSE(shot.isNull()) << "line " << line << ": " << context.toStdString();
    for (const Probe &probe : probes)
        EXPECT_TRUE(Near(shot.pixel(probe.At), probe.Colour))
            << "line " << line << " at " << probe.At.x() << "," << probe.At.y() << ": "
            << QColor(shot.pixel(probe.At)).name().toStdString() << " instead of "
            << QColor(probe.Colour).name().toStdString() << "\n"
            << context.toStdString();
}
