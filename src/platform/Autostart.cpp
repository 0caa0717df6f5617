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
// A value of the desktop-entry format: backslash, newline, tab and return escaped.
QString EscapedValue(const QString &text) {
    QString escaped;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else
            escaped += c;
    }
    return escaped;
}

// One quoted argument of an Exec line: a backslash before \ " ` $ and %% for %, then the
// value's own escapes, so a backslash in a folder's name becomes four.
QString QuotedExecArgument(const QString &argument) {
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('$'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    return QLatin1Char('"') + EscapedValue(quoted) + QLatin1Char('"');
}

// A "%" in the program's path must stand as "%%", which the launcher turns back into "%"
// but GLib's check that the program exists does not: such a path is started through env.
QString ExecLine(const QString &command, const QStringList &arguments) {
    QString line = QuotedExecArgument(command);
    if (command.contains(QLatin1Char('%')))
        line.prepend(QStringLiteral("env "));
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + QuotedExecArgument(argument);
    return line;
}
} // namespace

QByteArray Autostart::EntryText(const QString &name, const QString &command,
                                const QStringList &arguments) {
    // Session settings list the entry by its name, comment and icon; the Run value's name
    // stays in a key of our own. TryExec lets the session skip the entry once the program
    // is gone, instead of failing at every log-in.
    QString text =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Pictora: смена обоев\n"
            "Comment=Ставит обоями следующую картинку списка Pictora при входе в систему\n"
            "Icon=pictora\n"
            "TryExec=%3\n"
            "Exec=%2\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n"
            "X-Pictora-RunValue=%1\n")
            .arg(EscapedValue(name), ExecLine(command, arguments), EscapedValue(command));
    return text.toUtf8();
}
