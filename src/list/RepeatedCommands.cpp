#include "list/ListCommands.h"

#include "list/PictureList.h"
#include "list/RepeatedEntries.h"
#include "list/Selection.h"

#include <QTreeView>

#include <algorithm>

void RemoveRepeatedEntries(ListInView list) {
    PictureList &pictures = list.Pictures;
    QTreeView &view = list.View;
    if (pictures.Count() == 0)
        return;
    const std::vector<bool> repeated = RepeatedEntryFlags(pictures.AllEntries());
    if (std::find(repeated.begin(), repeated.end(), true) == repeated.end())
        return;

    // Only the repeated entries go: the others keep their selection, the current entry
    // and their place in the view.
    const std::vector<int> moved = RowsAfterRemoval(repeated);
    const auto after = [&moved](int row) {
        return row >= 0 && size_t(row) < moved.size() ? moved[size_t(row)] : -1;
    };
    const std::vector<bool> selected = SelectedFlags(view.selectionModel(), pictures.Count());
    const int current = after(view.currentIndex().row());
    int top = view.indexAt(QPoint(0, 0)).row();
    // A removed top row gives its place to the next entry that stays.
    while (top >= 0 && size_t(top) < repeated.size() && repeated[size_t(top)])
        ++top;
    top = after(top);

    std::vector<bool> kept;
    kept.reserve(selected.size());
    for (size_t i = 0; i < selected.size(); ++i)
        if (!repeated[i])
            kept.push_back(selected[i]);

    pictures.RemoveRows(repeated);

    QItemSelectionModel *selection = view.selectionModel();
    if (current >= 0)
        selection->setCurrentIndex(pictures.index(current, 0), QItemSelectionModel::NoUpdate);
    selection->select(SelectionOfRows(&pictures, kept), QItemSelectionModel::ClearAndSelect);
    if (top >= 0)
        view.scrollTo(pictures.index(top, 0), QAbstractItemView::PositionAtTop);
}
