/*
 * Connects the list view's selection to placement codes and the four placement buttons, and
 * removes or clears entries. Each bulk change goes through one model reset or one repaint.
 */
#include "list/ListCommands.h"

#include "list/ListCaption.h"
#include "list/PictureList.h"
#include "list/Selection.h"
#include "widgets/RepaintLock.h"
#include "widgets/SpeedButton.h"

#include <QTreeView>

// Best, and any value outside the listed cases, falls through to the Best button.
SpeedButton &PlacementButtons::Of(Placement placement) const {
    switch (placement) {
    case Placement::Centre:
        return Centre;
    case Placement::Tile:
        return Tile;
    case Placement::Stretch:
        return Stretch;
    case Placement::Best:
        break;
    }
    return Best;
}

void ShowSelectedPlacement(ListInView list, const PlacementButtons &buttons) {
    const std::optional<int> first = FirstSelectedRow(list.View.selectionModel());
    if (!first)
        return;
    const PictureEntry &entry = list.Pictures.Entry(*first);
    // An attribute that is not a placement code leaves the buttons alone, though the tip is still
    // set.
    if (const std::optional<Placement> placement = PlacementOfCode(entry.Attribute))
        buttons.Of(*placement).SetDown(true);
    list.View.setToolTip(entry.Path);
}

void SetSelectedPlacement(ListInView list, const PlacementButtons &buttons, Placement placement) {
    const QString code = PlacementCode(placement);
    const std::vector<int> rows = SelectedRows(list.View.selectionModel());
    if (rows.empty()) {
        buttons.Of(placement).SetDown(false);
        return;
    }
    // One repaint at the end, however many rows are written (none while a batch runs).
    const RepaintLock repaint(&list.View);
    // Each SetAttribute flushes held entries and reports its own cell, and the lock gathers these
    // into one repaint.
    for (const int row : rows)
        list.Pictures.SetAttribute(row, code);
}

void RemoveSelectedEntries(ListInView list) {
    // One model reset, however many rows are selected.
    list.Pictures.RemoveRows(SelectedFlags(list.View.selectionModel(), list.Pictures.Count()));
}

void ClearList(PictureList &pictures, QWidget &window) {
    // An empty list keeps its current caption.
    if (pictures.Count() == 0)
        return;
    pictures.Clear();
    window.setWindowTitle(UntitledListCaption);
}
