/*
 * Converts between list-file lines of the form path|attribute|size and picture entries. Reading
 * loads every line, then parses each with one SharedTexts, so repeated placement codes, type texts
 * and runs of equal sizes share one string. A malformed line throws and no entries come back.
 * Writing checks every path before formatting and saving all lines at once.
 */
#include "list/ListFile.h"

#include "imaging/PictureKind.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"
#include "viewing/Placement.h"

namespace {
// Where the file name starts: after the last separator (and on Windows the last ':').
qsizetype NameStart(QStringView path, PathStyle style) {
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == QLatin1Char('/') ||
            (style == PathStyle::Windows && (c == QLatin1Char('\\') || c == QLatin1Char(':'))))
            return i + 1;
    }
    return 0;
}

// A million lines mostly repeat a few short texts; sharing them saves an allocation each.
struct SharedTexts {
    const QString Codes[4] = {PlacementCode(Placement::Centre), PlacementCode(Placement::Tile),
                              PlacementCode(Placement::Stretch), PlacementCode(Placement::Best)};
    const QString Types[2] = {PictureTypeText(PictureKind::Jpeg),
                              PictureTypeText(PictureKind::Bitmap)};
    QString LastSize = QStringLiteral("0");

    QString Attribute(QStringView text) const {
        for (const QString &code : Codes)
            if (text == code)
                return code;
        return text.toString();
    }
    // Only the latest size is kept, so consecutive lines with equal sizes share one string, and
    // any different size in between starts a new one.
    QString Size(QStringView text) {
        if (text != LastSize)
            LastSize = text.toString();
        return LastSize;
    }
    // An extension that differs from a shared type text only in ASCII letter case resolves to that
    // shared text. Other extensions come back as upper-cased copies.
    QString Type(QStringView extension) const {
        for (const QString &type : Types)
            if (SameUpperCaseAscii(extension, type))
                return type;
        return UpperCaseAscii(extension.toString());
    }
    static bool SameUpperCaseAscii(QStringView text, const QString &upper) {
        if (text.size() != upper.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if ((c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c) != upper[i].unicode())
                return false;
        }
        return true;
    }
};

// The line becomes the entry's path: cut in place, so a million lines cost no copies.
PictureEntry ParseLine(QString &&line, PathStyle style, SharedTexts &shared) {
    // Example in Windows style: "C:\p\cat.tar.jpg|S|800x600" gives first 16, Attribute "S" and
    // Size "800x600". The file name is "cat.tar.jpg", so Name is "cat" up to the first dot and
    // Type comes from "jpg" after the last dot.
    const qsizetype first = line.indexOf(QLatin1Char('|'));
    if (first < 0)
        throw ERangeError();
    // With a single '|', last equals first, so Size is everything after it: "a.jpg|C" gives
    // Attribute "C" and Size "C".
    const qsizetype last = line.lastIndexOf(QLatin1Char('|'));
    const QStringView view(line);
    const QStringView path = view.left(first);

    PictureEntry entry;
    entry.Attribute = shared.Attribute(view.mid(first + 1, 1));
    entry.Size = shared.Size(view.mid(last + 1));
    const QStringView fileName = path.mid(NameStart(path, style));
    const qsizetype firstDot = fileName.indexOf(QLatin1Char('.'));
    if (firstDot >= 0) {
        entry.Name = fileName.left(firstDot).toString();
        entry.Type = shared.Type(fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1));
    }
    // Every view into the line is read before this point, since truncating earlier would leave
    // them on removed text. The buffer then becomes Path without a copy.
    line.truncate(first);
    entry.Path = std::move(line);
    return entry;
}
} // namespace

bool ListFileCanHold(const QString &path) {
    for (const QChar c : path)
        if (c == QLatin1Char('|') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return false;
    return true;
}

EUnlistableName EUnlistableName::WhenAdding(const QString &path) {
    return EUnlistableName(
        QStringLiteral("Файл «%1» не добавлен: в его имени есть «|» или перевод строки, "
                       "а файл списка такое имя не сохранит.")
            .arg(path));
}

EUnlistableName EUnlistableName::WhenChangingFolder(const QString &path) {
    return EUnlistableName(
        QStringLiteral("Путь не изменён: в пути «%1» есть «|» или перевод строки, "
                       "а файл списка такой путь не сохранит.")
            .arg(path));
}

EUnlistableName EUnlistableName::WhenSaving(const QString &path) {
    return EUnlistableName(
        QStringLiteral("Список не сохранён: в пути «%1» есть «|» или перевод строки, "
                       "а файл списка такой путь не сохранит.")
            .arg(path));
}

PictureEntry ParseListLine(const QString &line, PathStyle style) {
    SharedTexts shared;
    return ParseLine(QString(line), style, shared);
}

// Lines are taken by value so each can be moved into its entry's path. An exception from any line
// drops the entries built so far.
std::vector<PictureEntry> ParseListLines(QStringList lines, PathStyle style) {
    std::vector<PictureEntry> entries;
    entries.reserve(size_t(lines.size()));
    SharedTexts shared;
    for (QString &line : lines)
        entries.push_back(ParseLine(std::move(line), style, shared));
    return entries;
}

QString FormatListLine(const PictureEntry &entry) {
    QString line;
    // The exact length is the three fields plus two separators: "a.jpg", "C" and "0" give
    // "a.jpg|C|0", nine characters.
    line.reserve(entry.Path.size() + entry.Attribute.size() + entry.Size.size() + 2);
    line += entry.Path;
    line += QLatin1Char('|');
    line += entry.Attribute;
    line += QLatin1Char('|');
    line += entry.Size;
    return line;
}

QStringList FormatListLines(const std::vector<PictureEntry> &entries) {
    QStringList lines;
    lines.reserve(qsizetype(entries.size()));
    for (const PictureEntry &entry : entries)
        lines.append(FormatListLine(entry));
    return lines;
}

std::vector<PictureEntry> ReadListFile(const QString &path, PathStyle style) {
    return ParseListLines(LoadLines(path), style);
}

void WriteListFile(const QString &path, const std::vector<PictureEntry> &entries) {
    // Every path is checked before SaveLines runs, so a refused path leaves the file untouched.
    for (const PictureEntry &entry : entries)
        if (!ListFileCanHold(entry.Path))
            throw EUnlistableName::WhenSaving(entry.Path);
    SaveLines(path, FormatListLines(entries));
}
