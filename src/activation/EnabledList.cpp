/*
 * Records which list was enabled, counts the pictures of the exported list, and builds the hint
 * shown on the disable button, with Russian number agreement. The list name is the part of the
 * window caption after the separator. The count is the number of lines with any text in the
 * exported file. RotationHint joins the two.
 */
#include "activation/EnabledList.h"

#include "activation/ActivationValues.h"
#include "platform/Registry.h"
#include "platform/TextEncoding.h"

#include <QFile>

namespace {
const QString CaptionSeparator = QStringLiteral(" :: ");

// Russian agreement with the number: 1 (21, 101…) takes the first form, 2–4 the second,
// the rest and 11 to 14 the third. The verb agrees too: singular only with the first form.
enum class NumberForm { One, Few, Many };

// Examples: 1 and 21 give One, 3 gives Few, 0, 12 and 112 give Many. Negative counts have negative
// remainders and so give Many.
NumberForm FormOfCount(int count) {
    const int lastTwo = count % 100;
    const int last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return NumberForm::Many;
    if (last == 1)
        return NumberForm::One;
    if (last >= 2 && last <= 4)
        return NumberForm::Few;
    return NumberForm::Many;
}

QString PicturesWord(NumberForm form) {
    switch (form) {
    case NumberForm::One:
        return QStringLiteral("картинка");
    case NumberForm::Few:
        return QStringLiteral("картинки");
    case NumberForm::Many:
        break;
    }
    // Many leaves the switch and ends here, so every form returns a word.
    return QStringLiteral("картинок");
}
} // namespace

void RecordEnabledList(Registry &registry, const QString &listName) {
    registry.SetRootKey(RootKey::LocalMachine);
    // Opening with true creates the program's key when it is missing.
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(EnabledListValue, listName);
    registry.CloseKey();
}

QString RecordedEnabledList(Registry &registry) {
    registry.SetRootKey(RootKey::LocalMachine);
    // A missing key gives an empty name and is not created.
    if (!registry.OpenKey(ProgramKey, false))
        return QString();
    const QString name = registry.ReadString(EnabledListValue);
    registry.CloseKey();
    return name;
}

int CountExportedPictures(const QString &exportPath) {
    QFile file(exportPath);
    // A missing or unreadable file counts as no pictures.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    int count = 0;
    bool lineHasText = false;
    // The file is read in 64 KiB chunks. A line may span two chunks, which is why lineHasText
    // carries across reads.
    char buffer[1 << 16];
    qint64 read;
    // The byte-order mark of a UTF-8 list is no text of its first line.
    if (FormOfText(file.peek(Utf8Mark.size())) == TextForm::Utf8)
        file.skip(Utf8Mark.size());
    while ((read = file.read(buffer, sizeof buffer)) > 0) {
        for (qint64 i = 0; i < read; ++i) {
            const char c = buffer[i];
            if (c == '\r' || c == '\n') {
                // With "\r\n", the "\n" finds lineHasText already false, so the pair counts one
                // line. Empty lines count nothing, but a line of only spaces counts.
                count += lineHasText;
                lineHasText = false;
            } else if (c == '\0') {
                // The text ends at a NUL, as when the file is read as lines.
                return count + lineHasText;
            } else {
                lineHasText = true;
            }
        }
    }
    // A last line with no line end still counts.
    return count + lineHasText;
}

QString ListNameOfCaption(const QString &caption) {
    const qsizetype at = caption.indexOf(CaptionSeparator);
    // "X :: Holidays" gives "Holidays". The first separator is used, so "a :: b :: c" gives "b ::
    // c"; a caption with no separator gives an empty name.
    return at < 0 ? QString() : caption.mid(at + CaptionSeparator.size());
}

QString RotationHint(int count, const QString &listName) {
    const NumberForm form = FormOfCount(count);
    // The singular verb goes only with the One form; Few and Many both take the plural.
    QString hint = (form == NumberForm::One ? QStringLiteral("Сменяется %1 %2")
                                            : QStringLiteral("Сменяются %1 %2"))
                       .arg(count)
                       .arg(PicturesWord(form));
    // With an empty name, the hint gives only the count.
    if (!listName.isEmpty())
        hint += QStringLiteral(" из списка «%1»").arg(listName);
    return hint;
}
