/*
 * Turns a selection model's ranges into row indices of a flat list, counting only top-level ranges
 * (those without a valid parent). SelectedRows goes through SelectedFlags, so overlapping ranges
 * yield each row once and rows come out ascending; FirstSelectedRow only compares range tops.
 */
#include "Selection.h"

#include <algorithm>

std::vector<bool> SelectedFlags(const QItemSelectionModel *selection, int rowCount) {
    std::vector<bool> flags(size_t(qMax(0, rowCount)), false);
    if (!selection)
        return flags;
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.parent().isValid())
            continue;
        // Clamped to 0 and rowCount: a range over rows 3 to 7 with rowCount 5 marks only rows 3
        // and 4.
        for (int row = qMax(0, range.top()); row <= range.bottom() && row < rowCount; ++row)
            flags[size_t(row)] = true;
    }
    return flags;
}

std::vector<int> SelectedRows(const QItemSelectionModel *selection) {
    std::vector<int> rows;
    if (!selection || !selection->model())
        return rows;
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
    for (const QItemSelectionRange &range : selection->selection())
        if (!range.parent().isValid() && (!first || range.top() < *first))
            first = range.top();
    return first;
}
