#include "list/RepeatedEntries.h"

#include <QHash>
#include <QSet>
#include <QStringView>

std::vector<bool> RepeatedEntryFlags(const std::vector<PictureEntry> &entries) {
    std::vector<bool> repeated(entries.size(), false);
    // Views into the entries: nothing is copied, and the entries outlive the set.
    QSet<QStringView> seen;
    seen.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const QStringView path(entries[i].Path);
        const qsizetype before = seen.size();
        seen.insert(path);
        repeated[i] = seen.size() == before;
    }
    return repeated;
}
