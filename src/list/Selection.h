#pragma once

#include <QItemSelectionModel>

#include <optional>
#include <vector>

// Selected rows in ascending order, walked from the selection's ranges (quick even when a
// million rows are selected).
std::vector<int> SelectedRows(const QItemSelectionModel *selection);
// A flag per row of a model with `rowCount` rows.
std::vector<bool> SelectedFlags(const QItemSelectionModel *selection, int rowCount);
// The selected row with the lowest index.
std::optional<int> FirstSelectedRow(const QItemSelectionModel *selection);

// Where each row goes when the flagged rows are removed: its new index, or -1.
std::vector<int> RowsAfterRemoval(const std::vector<bool> &removed);
// The rows of `model` whose flag is set, as few whole-row ranges.
QItemSelection SelectionOfRows(const QAbstractItemModel *model, const std::vector<bool> &rows);
