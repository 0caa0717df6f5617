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
