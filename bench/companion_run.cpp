// pict4's work for monitors given on the command line, with the null desktop back end: for
// measuring its memory and time on monitors this machine does not have.
//   companion_run WIDTHxHEIGHT... (side by side from the left, the first one primary)
#include "companion/Companion.h"
#include "desktop/DesktopSession.h"
#include "platform/Registry.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Pictora"));
    QGuiApplication::setApplicationName(QStringLiteral("Pictora"));
    CompanionRequest request;
    int x = 0;
    for (int i = 1; i < argc; ++i) {
        const QStringList size = QString::fromLocal8Bit(argv[i]).split(QLatin1Char('x'));
        const QRect geometry(x, 0, size.value(0).toInt(), size.value(1).toInt());
        request.Monitors.push_back({QStringLiteral("M%1").arg(i), geometry, i == 1});
        x += geometry.width();
    }
    if (request.Monitors.empty())
        return 2;
    request.Screen = request.Monitors.front().Geometry.size();
    Registry registry;
    DesktopSession session; // the null back end
    const CompanionOutcome outcome = RunCompanion(registry, request, session);
    for (const QString &line : ReportLines(outcome))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    return outcome.Status == CompanionStatus::Shown ? 0 : 1;
}
