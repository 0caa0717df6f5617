/*
 * Converts between a QItemSelectionModel's ranges and per-row views of a flat list: flags,
 * ascending row numbers, the lowest selected row, and back to whole-row ranges. Only ranges whose
 * parent is invalid count, so rows under a parent are ignored.
 */
#include "list/Selection.h"

#include <algorithm>

std::vector<bool> SelectedFlags(const QItemSelectionModel *selection, int rowCount) {
    // A negative rowCount gives an empty vector instead of a huge size_t length.
    std::vector<bool> flags(size_t(qMax(0, rowCount)), false);
    if (!selection)
        return flags;
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.parent().isValid())
            continue;
        // The range is clamped at both ends: rows 2 to 4 with rowCount 4 set the flags of rows 2
        // and 3 only.
        for (int row = qMax(0, range.top()); row <= range.bottom() && row < rowCount; ++row)
            flags[size_t(row)] = true;
    }
    return flags;
}

std::vector<int> SelectedRows(const QItemSelectionModel *selection) {
    std::vector<int> rows;
    if (!selection || !selection->model())
        return rows;
    // The model's own row count sizes the flags, so ranges past its last row are dropped.
    const std::vector<bool> flags = SelectedFlags(selection, selection->model()->rowCount());
    for (size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            rows.push_back(int(i));
    return rows;
}

std::optional<int> FirstSelectedRow(const QItemSelectionModel *selection) {
    if (!selection)
        return std::nullopt;
    std::optional<int> first;
    // The ranges come in no order, so every top-level range is checked for the smallest top.
    for (const QItemSelectionRange &range : selection->selection())
        if (!range.parent().isValid() && (!first || range.top() < *first))
            first = range.top();
    return first;
}

std::vector<int> RowsAfterRemoval(const std::vector<bool> &removed) {
    // Example: removed {false, true, false} gives {0, -1, 1}.
    std::vector<int> rows(removed.size(), -1);
    int next = 0;
    for (size_t i = 0; i < removed.size(); ++i)
        if (!removed[i])
            rows[i] = next++;
    return rows;
}

QItemSelection SelectionOfRows(const QAbstractItemModel *model, const std::vector<bool> &rows) {
    QItemSelection selection;
    const int lastColumn = model->columnCount() - 1;
    const int count = qMin(int(rows.size()), model->rowCount());
    // Each run of set flags becomes one range across all columns: flags {1, 1, 0, 1} give rows 0
    // to 1 and row 3 to 3.
    for (int row = 0; row < count;) {
        if (!rows[size_t(row)]) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < count && rows[size_t(row)])
            ++row;
        selection.append(
            QItemSelectionRange(model->index(first, 0), model->index(row - 1, lastColumn)));
    }
    return selection;
}
