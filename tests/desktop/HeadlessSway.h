#pragma once
#include "DesktopTestProcesses.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

// sway run headless for one test, as an ordinary user (it refuses root), with screenshots
// by grim. Its files and the pictures it is shown must be readable by that user.
class HeadlessSway {
public:
    // Starts sway with one output of the given size; false with the reason in Problem.
    bool Start(const QString &firstOutput = QStringLiteral("320x200"));
    QString Problem;

    QString Folder() const { return Dir.path(); }
    QString RunFolder() const { return Run; }
    QString Socket() const;
    // The environment of a client of this compositor: the caller's, with its display and
    // IPC socket.
    QProcessEnvironment Environment() const;
    // swaymsg with these arguments; its standard output.
    QString Message(const QStringList &arguments) const;
    // Adds an output of this size and returns its name.
    QString AddOutput(const QString &size);
    // Waits until the output (empty: all of them) shows the expected colours and returns the
    // last screenshot.
    QImage ScreenShowing(const std::vector<std::pair<QPoint, QColor>> &probes,
                         const QString &output = QString());
    // Makes a file or folder, and the folders above it, readable by the compositor's user.
    static void ShareWithCompositor(const QString &path);

private:
    QTemporaryDir Dir;
    QString Run;
    Child Sway;
    int Outputs = 1;
};

void ExpectProbes(const QImage &shot, const std::vector<std::pair<QPoint, QColor>> &probes,
                  const char *label);
