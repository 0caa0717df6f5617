/*
 * Sets sway's background over its i3-style IPC socket. Apply refuses missing files and file names
 * with control characters, then builds one "output … bg …" command per output: "*" for all outputs
 * first, then each named monitor. It sends all the commands joined with "; " as one run-command
 * message and checks every result for success. Exchange frames each request with Message (the
 * magic, a little-endian length and type, then the payload) and reads back a 14-byte header and
 * the payload. Outputs and ParseOutputs ask for the outputs and turn the active ones into Monitors
 * through DeviceMonitors.
 */
#include "desktop/SwayDesktop.h"

#include "desktop/Refusal.h"
#include "desktop/Screen.h"
#include "desktop/SwayParts.h"
#include "platform/LocalStream.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace {
// The IPC message types used: 0 runs commands and 3 lists outputs.
constexpr quint32 RunCommand = 0;
constexpr quint32 GetOutputs = 3;
// The limit applies to each connect, write and read on its own.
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
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    name.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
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
    // The header is 6 bytes of magic, a 4-byte length and a 4-byte type; the type is read but not
    // checked.
    char header[14];
    if (!socket.ReadExactly(header, sizeof header, TimeoutMs) || QByteArray(header, 6) != Magic) {
        *error = QStringLiteral("the compositor did not answer");
        return std::nullopt;
    }
    const quint32 length = qFromLittleEndian<quint32>(header + 6);
    // The length is capped at 64 MiB before the buffer is allocated.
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
} // namespace

namespace sway {
std::vector<std::pair<QString, QString>> OutputFiles(const WallpaperSpec &spec) {
    // "*" comes first so that the later commands for named outputs override it on their monitor;
    // MissingFile and Commands both use this order.
    std::vector<std::pair<QString, QString>> outputs{{QStringLiteral("*"), spec.File}};
    for (const MonitorWallpaper &wallpaper : spec.Monitors)
        if (!wallpaper.Screen.Name.isEmpty())
            outputs.emplace_back(wallpaper.Screen.Name,
                                 wallpaper.File.isEmpty() ? spec.File : wallpaper.File);
    return outputs;
}

// Returns the first file that is not a regular file, or an empty string when every file is one.
QString MissingFile(const WallpaperSpec &spec) {
    for (const auto &[output, file] : OutputFiles(spec))
        if (!QFileInfo(file).isFile())
            return file;
    return QString();
}
} // namespace sway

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
    // A value outside the four cases is treated like Centre.
    return QStringLiteral("center");
}

// Example: KeepPlacement unset with Tile gives `output "*" bg "/a.png" tile` followed by the
// border colour from ColourHex, plus one such command per named output.
QStringList SwayDesktop::Commands(const WallpaperSpec &spec) {
    QStringList commands;
    for (const auto &[output, file] : sway::OutputFiles(spec))
        // sway has no placement of its own to keep: without one, its usual "fill" and no
        // colour of ours.
        commands << (spec.KeepPlacement ? QStringLiteral("output %1 bg %2 fill")
                                              .arg(QuotedName(output), QuotedPath(file))
                                        : QStringLiteral("output %1 bg %2 %3 %4")
                                              .arg(QuotedName(output), QuotedPath(file),
                                                   Mode(spec.Fit), sway::ColourHex(spec.Border)));
    return commands;
}

// Example: payload "abc" with type 0 gives "i3-ipc", then 03 00 00 00, then 00 00 00 00, then
// "abc": 17 bytes in all.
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
    // sway answers success for a file it cannot open.
    const QString missing = sway::MissingFile(spec);
    if (!missing.isEmpty())
        return Refused(Name(), QStringLiteral("the picture %1 does not exist").arg(missing));

    // sway's shell-like expansion drops a backslash-newline: such a name would reach it changed
    // and be answered with success while nothing is shown.
    for (const auto &[output, file] : sway::OutputFiles(spec))
        for (const QChar c : file)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return Refused(
                    Name(),
                    QStringLiteral("the file name %1 has a control character sway cannot take")
                        .arg(file));

    // Every command travels in one run-command message, and sway answers with an array holding one
    // result per command.
    const QStringList commands = Commands(spec);
    QString error;
    const std::optional<QByteArray> payload =
        Exchange(SocketPath, RunCommand, commands.join(QLatin1String("; ")).toUtf8(), &error);
    if (!payload)
        return Refused(Name(), error);

    // An answer that is not a JSON array gives an empty array and is refused, quoting at most its
    // first 300 bytes.
    const QJsonArray results = QJsonDocument::fromJson(*payload).array();
    if (results.isEmpty())
        return Refused(
            Name(),
            QStringLiteral("unexpected answer: %1").arg(QString::fromUtf8(payload->left(300))));
    // The first result without success refuses the whole call, passing on sway's error text.
    for (const QJsonValue &result : results)
        if (!result.toObject().value(QStringLiteral("success")).toBool())
            return Refused(Name(), result.toObject().value(QStringLiteral("error")).toString());
    // The commands are logged only once every result has reported success.
    qCInfo(lcDesktop).noquote() << "sway:" << commands.join(QLatin1String("; "));
    return {true, QString()};
}

std::optional<std::vector<Monitor>> SwayDesktop::Outputs(const QString &socketPath,
                                                         QString *error) {
    QString why;
    // When error is given, it is set even on success, to the empty reason; a null error is allowed
    // here.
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
        // Inactive outputs and outputs with an empty rectangle are left out.
        if (!output.value(QStringLiteral("active")).toBool() || geometry.isEmpty())
            continue;
        // A missing scale counts as 1, and a scale outside (0, 16] is replaced by 1. The first
        // output kept is marked as the primary.
        const double scale = output.value(QStringLiteral("scale")).toDouble(1);
        screens.push_back({output.value(QStringLiteral("name")).toString(), geometry,
                           scale > 0 && scale <= 16 ? scale : 1, screens.empty()});
    }
    // sway's rectangles are logical, so scaled outputs that overlap are chained edge to edge by
    // DeviceMonitors.
    return DeviceMonitors(screens);
}
