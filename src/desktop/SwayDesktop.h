#pragma once

#include "desktop/Desktop.h"

#include <QByteArray>
#include <QStringList>

// sway: the output background through the compositor's IPC socket, per output.
class SwayDesktop : public Desktop {
public:
    explicit SwayDesktop(QString socketPath);
    QString Name() const override { return QStringLiteral("sway"); }
    QColor BackgroundColor() const override { return Qt::black; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static QString Mode(WallpaperFit fit);
    // The commands sent, one per output ("*" for all when no monitor is named).
    static QStringList Commands(const WallpaperSpec &spec);
    // One IPC message: magic, payload length, type, payload.
    static QByteArray Message(quint32 type, const QByteArray &payload);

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

private:
    QString StateFile;
    QString Program;
};
