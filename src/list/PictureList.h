#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// One entry of the picture list: the row's columns and the picture's full path together,
// so the two can never drift apart.
struct PictureEntry {
    QString Name;      // "Имя": the file name up to its first "."
    QString Attribute; // "Атр.": a placement code (C, N, S, B), or what a list file held
    QString Type;      // "Тип": the extension without its dot, upper case
    QString Size;      // "Размер": "WxH", or "0" when not measured
    QString Path;      // the full path of the picture file

    bool operator==(const PictureEntry &) const = default;
};

// The picture list. Long edits are one model reset, never row by row; a reset clears the
// views' selection, so a caller that keeps a selection across one restores it itself.
class PictureList : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, AttributeColumn, TypeColumn, SizeColumn, ColumnCount };

    explicit PictureList(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int Count() const { return int(Entries.size()); }
    const PictureEntry &Entry(int row) const { return Entries[size_t(row)]; }
    const std::vector<PictureEntry> &AllEntries() const { return Entries; }

    // Entries held back by a running batch, so that the views lay out once per chunk
    // rather than once per file. They count as added: every other change of the list,
    // and every command (through the main window's guard), flushes them first.
    void Hold(PictureEntry entry);
    void FlushHeld();
    int HeldCount() const { return int(Held.size()); }

    void Append(PictureEntry entry);
    void AppendMany(std::vector<PictureEntry> entries);
    void ReplaceAll(std::vector<PictureEntry> entries);
    void Clear();
    // Removes the rows whose flag is set, keeping the others in order: one model reset
    // (the views lose their selection), or nothing at all when no flag is set.
    void RemoveRows(const std::vector<bool> &remove);
    void SetAttribute(int row, const QString &attribute);
    void SetSize(int row, const QString &size);
    void SetPath(int row, const QString &path);

private:
    std::vector<PictureEntry> Entries;
    std::vector<PictureEntry> Held;

    void AppendRows(std::vector<PictureEntry> entries);
};
