#include "app/Unit2.h"

#include "platform/RepaintLock.h"
#include "platform/SpeedButton.h"

#include <QTreeView>

namespace {
// Writes the button's code into every selected entry; with nothing selected the click
// only raises the button again.
void ApplyPlacement(TForm1 *form, SpeedButton *button, const QString &code) {
    const std::vector<int> rows = form->SelectedEntries();
    if (rows.empty()) {
        button->SetDown(false);
        return;
    }
    // One repaint at the end, however many rows are written (none while a batch runs).
    const RepaintLock repaint(form->List1);
    for (const int row : rows)
        form->Pictures->SetAttribute(row, code);
}
} // namespace

void TForm1::List1Click() {
    const std::optional<int> first = FirstSelectedEntry();
    if (!first)
        return;
    const PictureEntry &entry = Pictures->Entry(*first);
    const QString &code = entry.Attribute;
    if (code == QLatin1String("C"))
        Center->SetDown(true);
    else if (code == QLatin1String("N"))
        Tile->SetDown(true);
    else if (code == QLatin1String("S"))
        Stretch->SetDown(true);
    else if (code == QLatin1String("B"))
        Best->SetDown(true);
    List1->setToolTip(entry.Path);
}

void TForm1::CenterClick() { ApplyPlacement(this, Center, QStringLiteral("C")); }
void TForm1::TileClick() { ApplyPlacement(this, Tile, QStringLiteral("N")); }
void TForm1::StretchClick() { ApplyPlacement(this, Stretch, QStringLiteral("S")); }
void TForm1::BestClick() { ApplyPlacement(this, Best, QStringLiteral("B")); }

void TForm1::N5Click() {
    // One ranged removal, however many rows are selected.
    Pictures->RemoveRows(SelectedEntryFlags());
}

void TForm1::CleanButtonClick() {
    if (Pictures->Count() == 0)
        return;
    Pictures->Clear();
    setWindowTitle(UntitledListCaption);
}
