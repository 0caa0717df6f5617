/*
 * Serves the picture entries as a flat four-column table model that shows only display-role text.
 * Entries live in one vector, and a second vector holds entries that a batch fills and FlushHeld
 * appends in a single row insertion. Every appending or editing method flushes the held entries
 * first, so they keep their place ahead of later changes, while replacing the whole list discards
 * them instead. Bulk changes use one model reset.
 */
#include "list/PictureList.h"

#include <iterator>
#include <utility>

PictureList::PictureList(QObject *parent) : QAbstractTableModel(parent) {}

// A valid parent asks for a row's children, and the table is flat, so there are none.
int PictureList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : Count();
}

int PictureList::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PictureList::data(const QModelIndex &index, int role) const {
    // Rows past Count, and roles other than display, give an empty value.
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    const PictureEntry &entry = Entries[size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn:
            return entry.Name;
        case AttributeColumn:
            return entry.Attribute;
        case TypeColumn:
            return entry.Type;
        case SizeColumn:
            return entry.Size;
        default:
            return QVariant();
        }
    }
    return QVariant();
}

QVariant PictureList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    static const QString titles[ColumnCount] = {QStringLiteral("Имя"), QStringLiteral("Атр."),
                                                QStringLiteral("Тип"), QStringLiteral("Размер")};
    return section >= 0 && section < ColumnCount ? QVariant(titles[section]) : QVariant();
}

void PictureList::Hold(PictureEntry entry) {
    Held.push_back(std::move(entry));
}

void PictureList::FlushHeld() {
    // Taken out first: a slot of rowsInserted may come back here.
    if (!Held.empty())
        AppendRows(std::exchange(Held, {}));
}

void PictureList::Append(PictureEntry entry) {
    // Flushing first keeps the held entries before this one in row order.
    FlushHeld();
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    Entries.push_back(std::move(entry));
    endInsertRows();
}

void PictureList::AppendMany(std::vector<PictureEntry> entries) {
    FlushHeld();
    AppendRows(std::move(entries));
}

void PictureList::AppendRows(std::vector<PictureEntry> entries) {
    if (entries.empty())
        return;
    const int first = Count();
    // For example, 3 rows and 2 new entries announce rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(entries.size()) - 1);
    Entries.reserve(Entries.size() + entries.size());
    std::move(entries.begin(), entries.end(), std::back_inserter(Entries));
    endInsertRows();
}

void PictureList::ReplaceAll(std::vector<PictureEntry> entries) {
    Held.clear(); // replaced along with the rest
    beginResetModel();
    Entries = std::move(entries);
    endResetModel();
}

void PictureList::Clear() {
    ReplaceAll({});
}

void PictureList::RemoveRows(const std::vector<bool> &remove) {
    FlushHeld();
    // The first pass only counts, so no reset happens when nothing is flagged, and rows beyond the
    // flags' length are kept. For example, A B C D with flags 0 1 0 1 compacts to A C and resizes
    // to 2.
    size_t kept = 0;
    size_t removed = 0;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (i < remove.size() && remove[i])
            ++removed;
    if (removed == 0)
        return;
    beginResetModel();
    for (size_t i = 0; i < Entries.size(); ++i) {
        if (i < remove.size() && remove[i])
            continue;
        // Skips self-moves while nothing has been removed yet.
        if (kept != i)
            Entries[kept] = std::move(Entries[i]);
        ++kept;
    }
    Entries.resize(kept);
    endResetModel();
}

// row must be in [0, Count()), and only the attribute cell is reported as changed.
void PictureList::SetAttribute(int row, const QString &attribute) {
    FlushHeld();
    Entries[size_t(row)].Attribute = attribute;
    emit dataChanged(index(row, AttributeColumn), index(row, AttributeColumn));
}

void PictureList::SetSize(int row, const QString &size) {
    FlushHeld();
    Entries[size_t(row)].Size = size;
    emit dataChanged(index(row, SizeColumn), index(row, SizeColumn));
}

// No dataChanged is emitted, because the path has no column in the table.
void PictureList::SetPath(int row, const QString &path) {
    FlushHeld();
    Entries[size_t(row)].Path = path;
}
