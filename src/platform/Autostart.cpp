#include "platform/Autostart.h"

#include "platform/AtomicWriter.h"
#include "platform/PlatformLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

QString DefaultAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

namespace {
std::unique_ptr<Autostart> &Current() {
    static std::unique_ptr<Autostart> autostart;
    return autostart;
}
} // namespace

Autostart &SystemAutostart() {
    if (!Current())
        Current() = std::make_unique<Autostart>(DefaultAutostartFolder());
    return *Current();
}

void SetSystemAutostartFolder(const QString &folder) {
    Current() = folder.isEmpty() ? nullptr : std::make_unique<Autostart>(folder);
}

Autostart::Autostart(QString folder) : Folder(std::move(folder)) {}

QString Autostart::EntryPath(const QString &name) const {
#ifdef Q_OS_WIN
    Q_UNUSED(name);
    return QString();
#else
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    return Folder + QLatin1Char('/') + fileName + QStringLiteral(".desktop");
#endif
}

void Autostart::Add(const QString &name, const QString &command, const QStringList &arguments) {
    const QString path = EntryPath(name);
    if (path.isEmpty())
        return;
    if (!QDir().mkpath(Folder))
        qCWarning(lcPlatform).noquote()
            << "log-in entry folder cannot be made:" << QDir::toNativeSeparators(Folder);
    SaveFileAtomically(path, EntryText(name, command, arguments));
}

void Autostart::Remove(const QString &name) {
    const QString path = EntryPath(name);
    if (path.isEmpty())
        return;
    if (!QFile::remove(path) && QFileInfo::exists(path))
        qCWarning(lcPlatform).noquote() << "log-in entry not removed, it still runs at log-in:"
                                        << QDir::toNativeSeparators(path);
}

namespace {
// Quoted as the desktop-entry format asks: a backslash before \ " ` $, and %% for %.
QString Quoted(const QString &word) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return quoted + QLatin1Char('"');
}
} // namespace

QByteArray Autostart::EntryText(const QString &name, const QString &command,
                                const QStringList &arguments) {
    QString quoted = Quoted(command);
    for (const QString &argument : arguments)
        quoted += QLatin1Char(' ') + Quoted(argument);
    // Session settings list the entry by its name, comment and icon; the Run value's name
    // stays in a key of our own.
    QString text =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pictora: смена обоев\n"
            "Comment=Ставит обоями следующую картинку списка Pictora при входе в систему\n"
            "Icon=pictora\n"
            "Exec=%2\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n"
            "X-Pictora-RunValue=%1\n")
            .arg(name, quoted);
    return text.toUtf8();
}
