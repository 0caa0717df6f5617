/*
 * Translates option files to and from an Options record. A file is a list of lines in which each
 * bracketed header is followed by its value lines. FindSection locates a header, and LineAt
 * fetches a value line or throws EListError past the end. ReadOptionLines applies the sections in
 * a fixed order (attribute, show size, working area, resolution, background), and WriteOptionLines
 * emits them in that same order after committing the dialog's field texts to the record.
 */
#include "options/OptionsFile.h"

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "viewing/Placement.h"

#include <functional>

namespace {
const QString ScanToken = QStringLiteral("Scan");

// An index outside the list throws EListError carrying that index, for example when a header on
// the last line has its value asked for.
const QString &LineAt(const QStringList &lines, qsizetype index) {
    if (index < 0 || index >= lines.size())
        throw EListError(index);
    return lines[index];
}

// Accepted are the codes PlacementOfCode knows and ByResolutionCode; the reader leaves anything
// else unapplied.
bool IsAttributeCode(const QString &value) {
    return PlacementOfCode(value) || value == ByResolutionCode;
}

// A two-value section; each value is committed as soon as it is converted, so a bad
// second value leaves the first in place.
void ReadPair(const QStringList &lines, qsizetype header, QSize screen,
              const std::function<void(int)> &commitWidth,
              const std::function<void(int)> &commitHeight) {
    const QString &first = LineAt(lines, header + 1);
    // With "Scan" the second line is never read, so a lone "Scan" on the last line is enough.
    if (first == ScanToken) {
        commitWidth(screen.width());
        commitHeight(screen.height());
        return;
    }
    commitWidth(StrToInt(first));
    commitHeight(StrToInt(LineAt(lines, header + 2)));
}
} // namespace

qsizetype FindSection(const QStringList &lines, const QString &header) {
    const QString wanted = UpperCaseAscii(header);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].size() == wanted.size() && UpperCaseAscii(lines[i]) == wanted)
            return i;
    return -1;
}

void ReadOptionLines(const QStringList &lines, Options &options, QSize screen,
                     OptionSectionsFound *found) {
    OptionSectionsFound met;
    // Report what was met even when a later section throws.
    struct Report {
        OptionSectionsFound &Met;
        OptionSectionsFound *Out;
        ~Report() {
            if (Out)
                *Out = Met;
        }
    } report{met, found};

    if (const qsizetype at = FindSection(lines, QStringLiteral("[Attribute]")); at >= 0) {
        const QString &value = LineAt(lines, at + 1);
        // An unknown code leaves options.Attribute as it was and met.Attribute false.
        if (IsAttributeCode(value)) {
            options.Attribute = value;
            met.Attribute = true;
        }
    }
    // The value is compared case-sensitively, unlike headers: "True" reads as false.
    if (const qsizetype at = FindSection(lines, QStringLiteral("[Show Size]")); at >= 0)
        options.ShowSize = LineAt(lines, at + 1) == QLatin1String("true");
    if (const qsizetype at = FindSection(lines, QStringLiteral("[Working Area]")); at >= 0) {
        // This is decided from the first value line before ReadPair converts anything. The width
        // callback stores it, so AreaIsScreen changes only once a width is committed.
        const bool scan = LineAt(lines, at + 1) == ScanToken;
        const auto width = [&](int value) {
            options.AreaIsScreen = scan;
            options.BestWidth = value;
            options.WidthText = QString::number(value);
        };
        const auto height = [&](int value) {
            options.BestHeight = value;
            options.HeightText = QString::number(value);
        };
        ReadPair(lines, at, screen, width, height);
    }
    if (const qsizetype at = FindSection(lines, QStringLiteral("[Resolution]")); at >= 0)
        ReadPair(
            lines, at, screen, [&](int value) { options.ResolutionWidth = value; },
            [&](int value) { options.ResolutionHeight = value; });
    // Without this section the background is cleared, not kept.
    if (const qsizetype at = FindSection(lines, QStringLiteral("[BgPicture]")); at >= 0) {
        options.BgPicture = LineAt(lines, at + 1);
        met.BgPicture = true;
    } else {
        options.BgPicture.clear();
    }
}

std::optional<QSize> ResolutionForChoice(const QString &choice, QSize screen) {
    // Examples: an empty choice or "Текущее" gives the screen, "800x600" gives 800 by 600, and
    // "800 x 600" gives nothing.
    if (choice.isEmpty() || choice == QStringLiteral("Текущее"))
        return screen;
    static const QSize listed[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}};
    for (const QSize size : listed)
        if (choice == QStringLiteral("%1x%2").arg(size.width()).arg(size.height()))
            return size;
    return std::nullopt;
}

QStringList WriteOptionLines(Options &options, const QString &resolutionChoice, QSize screen) {
    QStringList lines{QStringLiteral("[Attribute]"), options.Attribute};
    // Only attribute "R" takes the resolution from the choice, and an unknown choice keeps the
    // stored pair. With any other attribute the stored pair is written unchanged.
    if (options.Attribute == QLatin1String("R")) {
        if (const auto resolution = ResolutionForChoice(resolutionChoice, screen)) {
            options.ResolutionWidth = resolution->width();
            options.ResolutionHeight = resolution->height();
        }
    }
    lines << QStringLiteral("[Show Size]")
          << (options.ShowSize ? QStringLiteral("true") : QStringLiteral("false"));
    // The fields still show the size "Scan" was read as: nobody typed an area.
    const bool scan = options.AreaIsScreen &&
                      options.WidthText == QString::number(options.BestWidth) &&
                      options.HeightText == QString::number(options.BestHeight);
    // Example: "Scan" read on a 1920 by 1080 screen leaves the texts "1920" and "1080", so scan
    // stays true. Typing 1024 into the width makes it false, and the area is then saved as
    // numbers.
    options.AreaIsScreen = scan;
    // The width converts after the resolution is committed and before the height, so a bad height
    // still leaves the new width in the record.
    options.BestWidth = StrToInt(options.WidthText);
    options.BestHeight = StrToInt(options.HeightText);
    lines << QStringLiteral("[Working Area]");
    if (scan)
        lines << ScanToken << ScanToken;
    else
        lines << options.WidthText << options.HeightText;
    lines << QStringLiteral("[Resolution]") << QString::number(options.ResolutionWidth)
          << QString::number(options.ResolutionHeight);
    // An empty background writes no section, and reading the file back then gives an empty
    // background again.
    if (!options.BgPicture.isEmpty())
        lines << QStringLiteral("[BgPicture]") << options.BgPicture;
    return lines;
}
