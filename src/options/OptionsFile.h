#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "viewing/Placement.h"

#include <optional>

// The options as the option files move them: the record, plus the texts of the dialog's
// working-area fields, which the record takes only when the options are written.
struct Options {
    QString Attribute = PlacementCode(Placement::Best); // a placement code, or ByResolutionCode
    bool ShowSize = true;
    int BestWidth = 0;
    int BestHeight = 0;
    // The working area was read as "Scan": each screen's own size, whatever it is when a
    // best view is drawn. BestWidth and BestHeight then hold the screen's size at reading.
    bool AreaIsScreen = false;
    int ResolutionWidth = 0;
    int ResolutionHeight = 0;
    QString BgPicture;
    QString WidthText = QStringLiteral("1");
    QString HeightText = QStringLiteral("1");

    bool operator==(const Options &) const = default;
};

// Which sections a read met, so the dialog can focus the attribute read and draw the
// background named.
struct OptionSectionsFound {
    bool Attribute = false; // found with a value the dialog knows
    bool BgPicture = false;
};

// Index of the first line equal to `header` without regard to ASCII letter case, or -1.
qsizetype FindSection(const QStringList &lines, const QString &header);

// Applies option-file lines to `options`, section by section in a fixed order. A bad
// section throws (EListError, EConvertError) and leaves the sections before it applied.
// "Scan" as the first value of an area means the screen's size; for the working area it
// also marks the area as the screen's own (AreaIsScreen).
void ReadOptionLines(const QStringList &lines, Options &options, QSize screen,
                     OptionSectionsFound *found = nullptr);

// The resolution that a choice of the dialog's list stands for; no choice means the
// screen. An unknown text stands for nothing.
std::optional<QSize> ResolutionForChoice(const QString &choice, QSize screen);

// Commits the pending values to the record and gives the lines to save. With attribute
// "R" the resolution comes from `resolutionChoice`. A field that is not a number throws
// EConvertError, leaving what was committed before it. A working area read as "Scan"
// whose fields still show what it was read as stays the screen's own and is saved as
// "Scan" again; any other is saved as the fields' texts.
QStringList WriteOptionLines(Options &options, const QString &resolutionChoice, QSize screen);
