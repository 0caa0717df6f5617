#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What starts a program at every log-in. On Windows the value under the Run key does it,
// so there is nothing to add there. Elsewhere the desktop reads XDG autostart entries:
// one entry per Run value's name in the user's autostart folder (~/.config/autostart).
class Autostart {
public:
    explicit Autostart(QString folder);

    // The entry for a Run value's name; empty where the Run value alone starts the program.
    QString EntryPath(const QString &name) const;
    // Writes the entry that runs `command` with `arguments`, replacing one of the same name
    // atomically; throws EFCreateError and leaves the previous entry whole on failure.
    void Add(const QString &name, const QString &command, const QStringList &arguments = {});
    // Removes the entry. One that cannot be removed is warned about: it still runs at log-in.
    void Remove(const QString &name);

    // The entry's text for a command.
    static QByteArray EntryText(const QString &name, const QString &command,
                                const QStringList &arguments = {});

private:
    QString Folder;
};

// The user's autostart folder.
QString DefaultAutostartFolder();
// The service the program uses; tests point it at a temporary folder (an empty folder
// goes back to the user's).
Autostart &SystemAutostart();
void SetSystemAutostartFolder(const QString &folder);
