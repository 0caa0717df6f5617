#pragma once

#include "desktop/Desktop.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <vector>

// sway: the output background through the compositor's IPC socket, per output.
class SwayDesktop : public Desktop {
public:
    explicit SwayDesktop(QString socketPath);
    QString Name() const override { return QStringLiteral("sway"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static QString Mode(WallpaperFit fit);
    // The commands sent: "*" first, for every output, then one per monitor named. An output
    // plugged in later takes "*", so it names the primary's file, which stays while shown.
    static QStringList Commands(const WallpaperSpec &spec);
    // One IPC message: magic, payload length, type, payload.
    static QByteArray Message(quint32 type, const QByteArray &payload);

    // The compositor's active outputs in device pixels, the first one listed as primary
    // (as the toolkit's Wayland screens have it); nothing, with the reason in *error, when
    // the compositor cannot be asked.
    static std::optional<std::vector<Monitor>> Outputs(const QString &socketPath,
                                                       QString *error = nullptr);
    // The same from the answer to get_outputs.
    static std::vector<Monitor> ParseOutputs(const QByteArray &answer);

private:
    QString SocketPath;
};

// Any other wlroots compositor: swaybg started directly. The previous one is ended by the
// process id this back end recorded, never by name (the compositor may run its own).
class SwaybgDesktop : public Desktop {
public:
    explicit SwaybgDesktop(QString stateFile, QString program = QStringLiteral("swaybg"));
    QString Name() const override { return QStringLiteral("swaybg"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static QStringList Arguments(const WallpaperSpec &spec);
    static QString DefaultStateFile();

    // Starts a program in a session of its own with standard input, output and error on
    // /dev/null and no other descriptor of ours, so that it outlives us and holds nothing
    // of the caller's (a pipe held open would keep `$(pict4)` waiting). Its id, or 0 with
    // the reason in *error.
    static qint64 StartDetached(const QString &program, const QStringList &arguments,
                                QString *error);
    // Whether the process runs: it exists and has not ended (an ended child waiting to be
    // reaped still has its name).
    static bool IsRunning(qint64 pid);

private:
    QString StateFile;
    QString Program;
};
