#include "activation/ExportedList.h"

#include "activation/ActivationFiles.h"
#include "activation/Shuffle.h"
#include "platform/AtomicWriter.h"

int ExportPictureList(const std::vector<PictureEntry> &entries, quint32 seed,
                      const QString &exportPath) {
    if (entries.empty())
        return -1;
    const std::vector<int> order = DrawOrder(int(entries.size()), seed);
    SaveExportedList(entries, order, exportPath);
    return order.front();
}

void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath) {
    // Each line is encoded once, in list order, then the lines are copied out in the drawn
    // order: a million entries cost no million intermediate strings, and the random reads
    // touch one buffer instead of every entry's own strings.
    QByteArray encoded;
    std::vector<qsizetype> starts;
    starts.reserve(entries.size() + 1);
    for (const PictureEntry &entry : entries) {
        starts.push_back(encoded.size());
        encoded += ExportedLineBytes(entry.Path, entry.Attribute);
    }
    starts.push_back(encoded.size());
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (const int r : order)
        bytes.append(encoded.constData() + starts[size_t(r)],
                     starts[size_t(r) + 1] - starts[size_t(r)]);
    SaveFileAtomically(exportPath, bytes);
}
