#include "desktop/SwayDesktop.h"

#include "desktop/Refusal.h"
#include "desktop/SwayParts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

// swaybg started directly, for a wlroots compositor other than sway.

namespace {
QString ProcessName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Ends our own earlier swaybg, by the id recorded in the state file. The id may have been
// reused by anything since: only a running process of the program's name is ended.
void EndPrevious(const QString &stateFile, qint64 pid, const QString &programName) {
    QFile previousFile(stateFile);
    if (!previousFile.open(QIODevice::ReadOnly))
        return;
    bool ok = false;
    const qint64 previous = QString::fromLatin1(previousFile.readAll()).trimmed().toLongLong(&ok);
    if (ok && previous > 1 && previous != pid && SwaybgDesktop::IsRunning(previous) &&
        ProcessName(previous) == programName)
        ::kill(pid_t(previous), SIGTERM);
}
} // namespace

SwaybgDesktop::SwaybgDesktop(QString stateFile, QString program)
    : StateFile(std::move(stateFile)), Program(std::move(program)) {}

QString SwaybgDesktop::DefaultStateFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("pictora-swaybg.pid"));
}

QStringList SwaybgDesktop::Arguments(const WallpaperSpec &spec) {
    QStringList arguments;
    for (const auto &[output, file] : sway::OutputFiles(spec)) {
        arguments << QStringLiteral("-o") << output << QStringLiteral("-i") << file;
        if (spec.KeepPlacement)
            arguments << QStringLiteral("-m") << QStringLiteral("fill");
        else
            arguments << QStringLiteral("-m") << SwayDesktop::Mode(spec.Fit) << QStringLiteral("-c")
                      << sway::ColourHex(spec.Border);
    }
    return arguments;
}

DesktopOutcome SwaybgDesktop::Apply(const WallpaperSpec &spec) {
    const QString missing = sway::MissingFile(spec);
    if (!missing.isEmpty())
        return Refused(Name(), QStringLiteral("the picture %1 does not exist").arg(missing));

    const QStringList arguments = Arguments(spec);
    QString error;
    const qint64 pid = StartDetached(Program, arguments, &error);
    if (pid <= 0)
        return Refused(Name(), error);
    // The old background stays until the new one has drawn; one that fails ends at once.
    QThread::msleep(500);
    // The kernel keeps 15 characters of a process's name.
    const QString programName = QFileInfo(Program).fileName().left(15);
    if (!IsRunning(pid) || ProcessName(pid) != programName)
        return Refused(
            Name(), QStringLiteral("%1 ended at once; is this a wlroots compositor?").arg(Program));

    EndPrevious(StateFile, pid, programName);
    QSaveFile state(StateFile);
    if (!state.open(QIODevice::WriteOnly) || state.write(QByteArray::number(pid)) < 0 ||
        !state.commit())
        qCWarning(lcDesktop).noquote() << "swaybg: cannot record the process id in" << StateFile;
    qCInfo(lcDesktop).noquote() << "swaybg started, pid" << pid << arguments.join(QLatin1Char(' '));
    return {true, QString()};
}
