#include "desktop/PcmanfmDesktop.h"

#include "desktop/Refusal.h"

#include <QFileInfo>
#include <QProcess>

namespace {
QString Mode(PcmanfmDesktop::Flavour flavour, const WallpaperSpec &spec) {
    const bool lxde = flavour == PcmanfmDesktop::Flavour::Lxde;
    if (spec.Spanned && lxde)
        return QStringLiteral("screen");
    switch (spec.Fit) {
    case WallpaperFit::Centre:
        return QStringLiteral("center");
    case WallpaperFit::Tile:
        return QStringLiteral("tile");
    case WallpaperFit::Stretch:
        return QStringLiteral("stretch");
    case WallpaperFit::Composed:
        // Drawn at the monitor's size: covering it is the identity, and a monitor of another
        // shape is filled rather than bordered.
        return lxde ? QStringLiteral("crop") : QStringLiteral("zoom");
    }
    return QStringLiteral("center");
}

// One file for the whole desktop: per-monitor files cannot be named on the command line, so
// the primary monitor's composition is shown.
QString FileOf(const WallpaperSpec &spec) {
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (wallpaper.Screen.Primary && !wallpaper.File.isEmpty())
            return wallpaper.File;
    if (!spec.Monitors.empty() && !spec.Monitors.front().File.isEmpty())
        return spec.Monitors.front().File;
    return spec.File;
}
} // namespace

PcmanfmDesktop::PcmanfmDesktop(Flavour flavour, QString program, std::chrono::milliseconds timeout)
    : Kind(flavour), Program(program.isEmpty() ? DefaultProgram(flavour) : std::move(program)),
      Timeout(timeout) {}

QString PcmanfmDesktop::Name() const {
    return Kind == Flavour::Lxde ? QStringLiteral("LXDE") : QStringLiteral("LXQt");
}

QString PcmanfmDesktop::DefaultProgram(Flavour flavour) {
    return flavour == Flavour::Lxde ? QStringLiteral("pcmanfm") : QStringLiteral("pcmanfm-qt");
}

QStringList PcmanfmDesktop::Arguments(Flavour flavour, const WallpaperSpec &spec) {
    // An absolute path never starts with '-', so it is never taken for an option.
    const QString file = QFileInfo(FileOf(spec)).absoluteFilePath();
    const QString mode = Mode(flavour, spec);
    if (flavour == Flavour::Lxde)
        return {QStringLiteral("--set-wallpaper=") + file,
                QStringLiteral("--wallpaper-mode=") + mode};
    return {QStringLiteral("--set-wallpaper"), file, QStringLiteral("--wallpaper-mode"), mode};
}

DesktopOutcome PcmanfmDesktop::Apply(const WallpaperSpec &spec) {
    const QStringList arguments = Arguments(Kind, spec);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(Program, arguments);
    if (!process.waitForStarted())
        return Refused(Name(),
                       QStringLiteral("cannot run %1: %2").arg(Program, process.errorString()));
    // The running desktop answers at once. Without one, the command stays up as a file manager
    // of its own and changes nothing.
    if (!process.waitForFinished(int(Timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return Refused(Name(),
                       QStringLiteral("%1 did not answer within %2 s; is its desktop running?")
                           .arg(Program)
                           .arg(Timeout.count() / 1000.0));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Refused(
            Name(),
            QStringLiteral("%1 failed (exit code %2)").arg(Program).arg(process.exitCode()));
    qCInfo(lcDesktop).noquote() << Name() << "ran" << Program << arguments.join(QLatin1Char(' '));
    return {true, QString()};
}
