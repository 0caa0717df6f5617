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

namespace {
// Every entry's line in list order, one after another, and where each starts; false when
// the code page cannot hold one of them.
bool EncodeEntries(const std::vector<PictureEntry> &entries, TextForm form, CodePage codePage,
                   QByteArray &encoded, std::vector<qsizetype> &starts) {
    encoded.clear();
    starts.clear();
    starts.reserve(entries.size() + 1);
    for (const PictureEntry &entry : entries) {
        starts.push_back(encoded.size());
        const QByteArray line = ExportedLineBytes(entry.Path, entry.Attribute, form, codePage);
        if (line.isEmpty())
            return false;
        encoded += line;
    }
    starts.push_back(encoded.size());
    return true;
}
} // namespace

void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath, CodePage codePage) {
    // Each line is encoded once, in list order, then the lines are copied out in the drawn
    // order: a million entries cost no million intermediate strings, and the random reads
    // touch one buffer instead of every entry's own strings.
    QByteArray encoded;
    std::vector<qsizetype> starts;
    TextForm form = TextForm::InCodePage;
    // A first line that begins as the mark does would be read back as UTF-8: UTF-8 it is.
    if (!EncodeEntries(entries, form, codePage, encoded, starts) ||
        (!order.empty() && FormOfText(QByteArrayView(encoded).sliced(
                               starts[size_t(order.front())])) == TextForm::Utf8)) {
        form = TextForm::Utf8;
        EncodeEntries(entries, form, codePage, encoded, starts);
    }
    QByteArray bytes;
    bytes.reserve(encoded.size() + Utf8Mark.size());
    if (form == TextForm::Utf8)
        bytes.append(Utf8Mark);
    for (const int r : order)
        bytes.append(encoded.constData() + starts[size_t(r)],
                     starts[size_t(r) + 1] - starts[size_t(r)]);
    SaveFileAtomically(exportPath, bytes);
}
