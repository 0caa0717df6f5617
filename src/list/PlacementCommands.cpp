#include "app/Unit2.h"

#include "viewing/Placement.h"
#include "widgets/RepaintLock.h"
#include "widgets/SpeedButton.h"

#include <QTreeView>

namespace {
SpeedButton *PlacementButton(const TForm1 *form, Placement placement) {
    switch (placement) {
    case Placement::Centre:
        return form->Center;
    case Placement::Tile:
        return form->Tile;
    case Placement::Stretch:
        return form->Stretch;
    case Placement::Best:
        break;
    }
    return form->Best;
}

// Writes the button's code into every selected entry; with nothing selected the click
// only raises the button again.
void ApplyPlacement(TForm1 *form, Placement placement) {
    SpeedButton *button = PlacementButton(form, placement);
    const QString code = PlacementCode(placement);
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
    if (const std::optional<Placement> placement = PlacementOfCode(entry.Attribute))
        PlacementButton(this, *placement)->SetDown(true);
    List1->setToolTip(entry.Path);
}

void TForm1::CenterClick() {
    ApplyPlacement(this, Placement::Centre);
}
void TForm1::TileClick() {
    ApplyPlacement(this, Placement::Tile);
}
void TForm1::StretchClick() {
    ApplyPlacement(this, Placement::Stretch);
}
void TForm1::BestClick() {
    ApplyPlacement(this, Placement::Best);
}

void TForm1::N5Click() {
    // One model reset, however many rows are selected.
    Pictures->RemoveRows(SelectedEntryFlags());
}

void TForm1::CleanButtonClick() {
    if (Pictures->Count() == 0)
        return;
    Pictures->Clear();
    setWindowTitle(UntitledListCaption);
}
