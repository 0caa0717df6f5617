/*
 * Decides whether the shell's layout files lock a desktop's wallpaper image, by reading each file
 * line by line while tracking the current group path. ImageLockedIn finds a lock in three cases: a
 * bare "[$i]" before any group, which locks the whole file; a locked group header whose names
 * begin the path Containments/<id>/Wallpaper/org.kde.image/General; or an Image key carrying "$i"
 * inside exactly that group. ShellLayoutFiles gathers every readable plasma-*-appletsrc file from
 * the config locations, and LockingFile tests the read-back's unkept desktops against those files.
 */
#include "desktop/PlasmaDesktop.h"
#include "desktop/PlasmaParts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

// The administrator's lock on a desktop's wallpaper, read from the shell's layout files.

bool PlasmaDesktop::ImageLockedIn(const QString &layoutFile, const QString &desktop) {
    QFile file(layoutFile);
    // A layout file that cannot be opened counts as not locking, so a missing file never reports a
    // lock.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The group path of the image key, outermost first; a locked group anywhere along this path
    // locks the image beneath it.
    const QStringList wanted{QStringLiteral("Containments"), desktop, QStringLiteral("Wallpaper"),
                             plasma::ImagePlugin, QStringLiteral("General")};
    QStringList group;
    // Only a "[$i]" seen before the first group locks the whole file; a later bare one just leaves
    // the current group empty.
    bool seenGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // "[A][B][C]", with "[$i]" after it when the group and all below it are locked;
            // "[$i]" alone before any group locks the whole file.
            QStringList names;
            qsizetype at = 0;
            // Example: "[Containments][12][Wallpaper][$i]" yields Containments, 12, Wallpaper and
            // $i; a missing ']' ends the parse with the names read so far.
            while (at < line.size() && line[at] == QLatin1Char('[')) {
                const qsizetype end = line.indexOf(QLatin1Char(']'), at);
                if (end < 0)
                    break;
                names << line.mid(at + 1, end - at - 1);
                at = end + 1;
            }
            const bool locked = !names.isEmpty() && names.last() == QLatin1String("$i");
            if (locked)
                names.removeLast();
            if (locked && names.isEmpty() && !seenGroup)
                return true;
            seenGroup = true;
            group = names;
            // Prefix match: for desktop 12, a locked "[Containments][12]" matches the first two
            // wanted names and returns true, while "[Containments][13][$i]" does not.
            if (locked && !group.isEmpty() && group.size() <= wanted.size() &&
                std::equal(group.begin(), group.end(), wanted.begin()))
                return true;
            continue;
        }
        // "Image[$i]=…": this one key locked.
        const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
        if (group == wanted && key.startsWith(QLatin1String("Image[")) &&
            key.contains(QLatin1String("$i")))
            return true;
    }
    return false;
}

namespace plasma {
QStringList ShellLayoutFiles() {
    QStringList files;
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QDir dir(folder);
        for (const QString &name :
             dir.entryList({QStringLiteral("plasma-*-appletsrc")}, QDir::Files | QDir::Readable))
            files << dir.filePath(name);
    }
    return files;
}

// Each desktop must be locked in some file, taking the first file that locks it; one unlocked
// desktop makes the answer empty. The file returned is the one found for the first desktop, and an
// empty desktop list also gives an empty string.
QString LockingFile(const QStringList &layoutFiles, const std::vector<UnkeptDesktop> &desktops) {
    QString locking;
    for (const UnkeptDesktop &desktop : desktops) {
        QString found;
        for (const QString &file : layoutFiles)
            if (PlasmaDesktop::ImageLockedIn(file, desktop.Id)) {
                found = file;
                break;
            }
        if (found.isEmpty())
            return QString();
        if (locking.isEmpty())
            locking = found;
    }
    return locking;
}
} // namespace plasma
