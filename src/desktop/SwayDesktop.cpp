#include "desktop/SwayDesktop.h"

#include "desktop/Screen.h"
#include "platform/LocalStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr quint32 RunCommand = 0;
constexpr quint32 GetOutputs = 3;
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

// The files to show, per output name: "*" first, for every output, then the monitors named,
// which override it.
std::vector<std::pair<QString, QString>> OutputFiles(const WallpaperSpec &spec) {
    std::vector<std::pair<QString, QString>> outputs{{QStringLiteral("*"), spec.File}};
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (!wallpaper.Screen.Name.isEmpty())
            outputs.emplace_back(wallpaper.Screen.Name,
                                 wallpaper.File.isEmpty() ? spec.File : wallpaper.File);
    return outputs;
}

QString MissingFile(const WallpaperSpec &spec) {
    for (const auto &[output, file] : OutputFiles(spec))
        if (!QFileInfo(file).isFile())
            return file;
    return QString();
}

// One request to the compositor and its answer's payload; nothing, with the reason in *error.
std::optional<QByteArray> Exchange(const QString &socketPath, quint32 type,
                                   const QByteArray &payload, QString *error) {
    LocalStream socket;
    if (!socket.Connect(socketPath, TimeoutMs)) {
        *error = QStringLiteral("cannot reach the compositor at %1").arg(socketPath);
        return std::nullopt;
    }
    if (!socket.WriteAll(SwayDesktop::Message(type, payload), TimeoutMs)) {
        *error = QStringLiteral("the compositor did not take the command");
        return std::nullopt;
    }
    char header[14];
    if (!socket.ReadExactly(header, sizeof header, TimeoutMs) || QByteArray(header, 6) != Magic) {
        *error = QStringLiteral("the compositor did not answer");
        return std::nullopt;
    }
    const quint32 length = qFromLittleEndian<quint32>(header + 6);
    if (length > 64u * 1024 * 1024) {
        *error = QStringLiteral("the compositor's answer is too long");
        return std::nullopt;
    }
    QByteArray answer(qsizetype(length), Qt::Uninitialized);
    if (!socket.ReadExactly(answer.data(), length, TimeoutMs)) {
        *error = QStringLiteral("the compositor did not answer");
        return std::nullopt;
    }
    return answer;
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

    const QStringList commands = Commands(spec);
    QString error;
    const std::optional<QByteArray> payload =
        Exchange(SocketPath, RunCommand, commands.join(QLatin1String("; ")).toUtf8(), &error);
    if (!payload)
        return fail(error);

    const QJsonArray results = QJsonDocument::fromJson(*payload).array();
    if (results.isEmpty())
        return fail(
            QStringLiteral("unexpected answer: %1").arg(QString::fromUtf8(payload->left(300))));
    for (const QJsonValue &result : results)
        if (!result.toObject().value(QStringLiteral("success")).toBool())
            return fail(result.toObject().value(QStringLiteral("error")).toString());
    qCInfo(lcDesktop).noquote() << "sway:" << commands.join(QLatin1String("; "));
    return {true, QString()};
}

std::optional<std::vector<Monitor>> SwayDesktop::Outputs(const QString &socketPath,
                                                         QString *error) {
    QString why;
    const std::optional<QByteArray> answer = Exchange(socketPath, GetOutputs, QByteArray(), &why);
    if (error)
        *error = why;
    if (!answer)
        return std::nullopt;
    return ParseOutputs(*answer);
}

std::vector<Monitor> SwayDesktop::ParseOutputs(const QByteArray &answer) {
    std::vector<LogicalScreen> screens;
    for (const QJsonValue &value : QJsonDocument::fromJson(answer).array()) {
        const QJsonObject output = value.toObject();
        const QJsonObject rect = output.value(QStringLiteral("rect")).toObject();
        const QRect geometry(rect.value(QStringLiteral("x")).toInt(),
                             rect.value(QStringLiteral("y")).toInt(),
                             rect.value(QStringLiteral("width")).toInt(),
                             rect.value(QStringLiteral("height")).toInt());
        if (!output.value(QStringLiteral("active")).toBool() || geometry.isEmpty())
            continue;
        const double scale = output.value(QStringLiteral("scale")).toDouble(1);
        screens.push_back({output.value(QStringLiteral("name")).toString(), geometry,
                           scale > 0 && scale <= 16 ? scale : 1, screens.empty()});
    }
    return DeviceMonitors(screens);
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

bool SwaybgDesktop::IsRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the name may hold anything, the state follows its last ')'.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

qint64 SwaybgDesktop::StartDetached(const QString &program, const QStringList &arguments,
                                    QString *error) {
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *error = QStringLiteral("%1 is not installed").arg(program);
        return 0;
    }
    // Everything the child needs is made before the fork: after it only plain system calls.
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const long maxFd = std::min(sysconf(_SC_OPEN_MAX), 65536L);

    // The middle process tells the grandchild's id on one pipe; the grandchild tells why its
    // exec failed on the other, which closes unread when the exec succeeds.
    int ids[2];
    int report[2];
    auto failure = [&](int code) {
        *error =
            QStringLiteral("cannot start %1: %2").arg(path, QString::fromLocal8Bit(strerror(code)));
        return qint64(0);
    };
    if (pipe2(ids, O_CLOEXEC) != 0)
        return failure(errno);
    if (pipe2(report, O_CLOEXEC) != 0) {
        const int code = errno;
        ::close(ids[0]);
        ::close(ids[1]);
        return failure(code);
    }
    const pid_t middle = fork();
    if (middle == 0) {
        // A session of its own, and a grandchild the init process adopts once we are gone.
        setsid();
        const pid_t child = fork();
        if (child != 0) {
            const int sent = child > 0 ? int(child) : -errno;
            (void)!write(ids[1], &sent, sizeof sent);
            _exit(0);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        // No descriptor of ours survives the exec.
#ifdef SYS_close_range
        if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
            for (int fd = 3; fd < maxFd; ++fd)
                fcntl(fd, F_SETFD, FD_CLOEXEC);
        execv(argv[0], argv.data());
        const int failed = errno;
        (void)!write(report[1], &failed, sizeof failed);
        _exit(127);
    }
    const int forkError = errno;
    ::close(ids[1]);
    ::close(report[1]);
    auto readInt = [](int fd, int *value) {
        size_t got = 0;
        while (got < sizeof *value) {
            const ssize_t n = read(fd, reinterpret_cast<char *>(value) + got, sizeof *value - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        return got == sizeof *value;
    };
    int child = -EAGAIN;
    int execError = 0;
    if (middle > 0) {
        int status = 0;
        while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        if (!readInt(ids[0], &child))
            child = -EAGAIN;
        if (child > 0 && readInt(report[0], &execError))
            child = -execError;
    } else {
        child = -forkError;
    }
    ::close(ids[0]);
    ::close(report[0]);
    return child > 0 ? qint64(child) : failure(-child);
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
    QString error;
    const qint64 pid = StartDetached(Program, arguments, &error);
    if (pid <= 0)
        return fail(error);
    // The old background stays until the new one has drawn; one that fails ends at once.
    QThread::msleep(500);
    const QString programName = QFileInfo(Program).fileName();
    if (!IsRunning(pid) || ProcessName(pid) != programName.left(15))
        return fail(QStringLiteral("%1 ended at once; is this a wlroots compositor?").arg(Program));

    QFile previousFile(StateFile);
    if (previousFile.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 previous =
            QString::fromLatin1(previousFile.readAll()).trimmed().toLongLong(&ok);
        // Only our own earlier swaybg: the id may have been reused by anything since.
        if (ok && previous > 1 && previous != pid && IsRunning(previous) &&
            ProcessName(previous) == programName.left(15))
            ::kill(pid_t(previous), SIGTERM);
    }
    QSaveFile state(StateFile);
    if (!state.open(QIODevice::WriteOnly) || state.write(QByteArray::number(pid)) < 0 ||
        !state.commit())
        qCWarning(lcDesktop).noquote() << "swaybg: cannot record the process id in" << StateFile;
    qCInfo(lcDesktop).noquote() << "swaybg started, pid" << pid << arguments.join(QLatin1Char(' '));
    return {true, QString()};
}
