#include "desktop/SwayDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace {
constexpr quint32 RunCommand = 0;
constexpr int TimeoutMs = 5000;
const QByteArray Magic("i3-ipc");

// A word for sway's command parser, in double quotes. sway then expands the file name like
// a shell word (~, $VAR, quotes), so every character that means something there is escaped
// with a backslash, which its parser passes through untouched.
QString QuotedPath(const QString &path) {
    static const QString plain = QStringLiteral("/._-+,:@%");
    QString word;
    for (const QChar c : path) {
        if (!(c.unicode() > 127 || (c.isLetterOrNumber() && c.unicode() < 128) ||
              plain.contains(c)))
            word += QLatin1Char('\\');
        word += c;
    }
    return QLatin1Char('"') + word + QLatin1Char('"');
}

QString QuotedName(QString name) {
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    name.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString ColourHex(const QColor &colour) {
    return colour.name(QColor::HexRgb);
}

// The files to show, per output name ("*" for every output).
std::vector<std::pair<QString, QString>> OutputFiles(const WallpaperSpec &spec) {
    std::vector<std::pair<QString, QString>> outputs;
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (!wallpaper.Screen.Name.isEmpty())
            outputs.emplace_back(wallpaper.Screen.Name,
                                 wallpaper.File.isEmpty() ? spec.File : wallpaper.File);
    if (outputs.empty())
        outputs.emplace_back(QStringLiteral("*"), spec.File);
    return outputs;
}

QString MissingFile(const WallpaperSpec &spec) {
    for (const auto &[output, file] : OutputFiles(spec))
        if (!QFileInfo(file).isFile())
            return file;
    return QString();
}

bool ReadExactly(QLocalSocket &socket, char *data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(TimeoutMs))
            return false;
        const qint64 read = socket.read(data + done, size - done);
        if (read < 0)
            return false;
        done += read;
    }
    return true;
}

QString ProcessName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}
} // namespace

SwayDesktop::SwayDesktop(QString socketPath) : SocketPath(std::move(socketPath)) {}

QString SwayDesktop::Mode(WallpaperFit fit) {
    switch (fit) {
    case WallpaperFit::Centre:
        return QStringLiteral("center");
    case WallpaperFit::Tile:
        return QStringLiteral("tile");
    case WallpaperFit::Stretch:
        return QStringLiteral("stretch");
    case WallpaperFit::Composed:
        return QStringLiteral("fill"); // cover: the identity at the output's size
    }
    return QStringLiteral("center");
}

QStringList SwayDesktop::Commands(const WallpaperSpec &spec) {
    QStringList commands;
    for (const auto &[output, file] : OutputFiles(spec))
        // sway has no placement of its own to keep: without one, its usual "fill" and no
        // colour of ours.
        commands << (spec.KeepPlacement ? QStringLiteral("output %1 bg %2 fill")
                                              .arg(QuotedName(output), QuotedPath(file))
                                        : QStringLiteral("output %1 bg %2 %3 %4")
                                              .arg(QuotedName(output), QuotedPath(file),
                                                   Mode(spec.Fit), ColourHex(spec.Border)));
    return commands;
}

QByteArray SwayDesktop::Message(quint32 type, const QByteArray &payload) {
    QByteArray message = Magic;
    char word[4];
    qToLittleEndian(quint32(payload.size()), word);
    message.append(word, 4);
    qToLittleEndian(type, word);
    message.append(word, 4);
    return message + payload;
}

DesktopOutcome SwayDesktop::Apply(const WallpaperSpec &spec) {
    auto fail = [&](const QString &why) {
        const QString message = QStringLiteral("sway: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };
    // sway answers success for a file it cannot open.
    const QString missing = MissingFile(spec);
    if (!missing.isEmpty())
        return fail(QStringLiteral("the picture %1 does not exist").arg(missing));

    // sway's shell-like expansion drops a backslash-newline: such a name would reach it changed
    // and be answered with success while nothing is shown.
    for (const auto &[output, file] : OutputFiles(spec))
        for (const QChar c : file)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return fail(
                    QStringLiteral("the file name %1 has a control character sway cannot take")
                        .arg(file));

    QLocalSocket socket;
    socket.connectToServer(SocketPath);
    if (!socket.waitForConnected(TimeoutMs))
        return fail(QStringLiteral("cannot reach the compositor at %1").arg(SocketPath));

    const QStringList commands = Commands(spec);
    socket.write(Message(RunCommand, commands.join(QLatin1String("; ")).toUtf8()));
    if (!socket.waitForBytesWritten(TimeoutMs))
        return fail(QStringLiteral("the compositor did not take the command"));
    char header[14];
    if (!ReadExactly(socket, header, sizeof header) || QByteArray(header, 6) != Magic)
        return fail(QStringLiteral("the compositor did not answer"));
    const quint32 length = qFromLittleEndian<quint32>(header + 6);
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    if (!ReadExactly(socket, payload.data(), length))
        return fail(QStringLiteral("the compositor did not answer"));

    const QJsonArray results = QJsonDocument::fromJson(payload).array();
    if (results.isEmpty())
        return fail(QStringLiteral("unexpected answer: %1").arg(QString::fromUtf8(payload)));
    for (const QJsonValue &result : results)
        if (!result.toObject().value(QStringLiteral("success")).toBool())
            return fail(result.toObject().value(QStringLiteral("error")).toString());
    qCInfo(lcDesktop).noquote() << "sway:" << commands.join(QLatin1String("; "));
    return {true, QString()};
}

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
    for (const auto &[output, file] : OutputFiles(spec)) {
        arguments << QStringLiteral("-o") << output << QStringLiteral("-i") << file;
        if (spec.KeepPlacement)
            arguments << QStringLiteral("-m") << QStringLiteral("fill");
        else
            arguments << QStringLiteral("-m") << SwayDesktop::Mode(spec.Fit) << QStringLiteral("-c")
                      << ColourHex(spec.Border);
    }
    return arguments;
}

DesktopOutcome SwaybgDesktop::Apply(const WallpaperSpec &spec) {
    auto fail = [&](const QString &why) {
        const QString message = QStringLiteral("swaybg: %1").arg(why);
        qCWarning(lcDesktop).noquote() << message;
        return DesktopOutcome{false, message};
    };
    const QString missing = MissingFile(spec);
    if (!missing.isEmpty())
        return fail(QStringLiteral("the picture %1 does not exist").arg(missing));

    const QStringList arguments = Arguments(spec);
    qint64 pid = 0;
    if (!QProcess::startDetached(Program, arguments, QString(), &pid) || pid <= 0)
        return fail(QStringLiteral("cannot start %1").arg(Program));
    // The old background stays until the new one has drawn; one that fails ends at once.
    QThread::msleep(500);
    const QString programName = QFileInfo(Program).fileName();
    if (ProcessName(pid) != programName.left(15))
        return fail(QStringLiteral("%1 ended at once; is this a wlroots compositor?").arg(Program));

    QFile previousFile(StateFile);
    if (previousFile.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 previous =
            QString::fromLatin1(previousFile.readAll()).trimmed().toLongLong(&ok);
        // Only our own earlier swaybg: the id may have been reused by anything since.
        if (ok && previous > 1 && previous != pid && ProcessName(previous) == programName.left(15))
            ::kill(pid_t(previous), SIGTERM);
    }
    QSaveFile state(StateFile);
    if (!state.open(QIODevice::WriteOnly) || state.write(QByteArray::number(pid)) < 0 ||
        !state.commit())
        qCWarning(lcDesktop).noquote() << "swaybg: cannot record the process id in" << StateFile;
    qCInfo(lcDesktop).noquote() << "swaybg started, pid" << pid << arguments.join(QLatin1Char(' '));
    return {true, QString()};
}
