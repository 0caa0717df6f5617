/*
 * Keeps decoded renditions in a list ordered most recently used first, behind one mutex that each
 * public method takes. Lookups scan the list; a hit is spliced to the front and eviction pops from
 * the back, with Total kept equal to the sum of the entries' Bytes.
 */
#include "viewing/PictureCache.h"

#include <algorithm>

PictureCache::PictureCache() : PictureCache(Limits{}) {}

PictureCache::PictureCache(Limits limits) : Bound(limits) {}

// Scans linearly; callers already hold Mutex.
std::list<PictureCache::Entry>::iterator PictureCache::Locate(const RenditionKey &key) {
    for (auto it = Entries.begin(); it != Entries.end(); ++it)
        if (it->Key == key)
            return it;
    return Entries.end();
}

std::optional<Rendition> PictureCache::Find(const RenditionKey &key) {
    std::lock_guard<std::mutex> lock(Mutex);
    const auto it = Locate(key);
    if (it == Entries.end())
        return std::nullopt;
    Entries.splice(Entries.begin(), Entries, it);
    return Entries.front().Picture;
}

bool PictureCache::Contains(const RenditionKey &key) const {
    std::lock_guard<std::mutex> lock(Mutex);
    return std::any_of(Entries.begin(), Entries.end(),
                       [&key](const Entry &entry) { return entry.Key == key; });
}

bool PictureCache::Insert(const RenditionKey &key, const QImage &image,
                          const QByteArray &fileBytes) {
    const qint64 bytes = image.sizeInBytes() + fileBytes.size();
    std::lock_guard<std::mutex> lock(Mutex);
    // Any old entry under the key goes even when the new one is refused below, so no stale
    // rendition survives.
    if (const auto it = Locate(key); it != Entries.end()) {
        Total -= it->Bytes;
        Entries.erase(it);
    }
    if (image.isNull() || bytes > Bound.Bytes || Bound.Entries <= 0)
        return false;
    // Leaves room for one more: at the default 8 entries and 60 MiB, a 10 MiB picture evicts down
    // to 7 entries and 50 MiB.
    EvictDownTo(Bound.Entries - 1, Bound.Bytes - bytes);
    Entries.push_front({key, {image, fileBytes}, bytes});
    Total += bytes;
    return true;
}

bool PictureCache::MakeRoom(qint64 bytes) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Nothing is reserved, so a later Insert evicts again for its own size.
    if (bytes > Bound.Bytes || Bound.Entries <= 0)
        return false;
    EvictDownTo(Bound.Entries - 1, Bound.Bytes - bytes);
    return true;
}

void PictureCache::EvictDownTo(int entries, qint64 bytes) {
    // Popping the entry lets its picture go: the cache hands out shared copies, so what
    // is drawn right now stays with whoever draws it.
    while (!Entries.empty() && (int(Entries.size()) > entries || Total > bytes)) {
        Total -= Entries.back().Bytes;
        Entries.pop_back();
    }
}

void PictureCache::Clear() {
    std::lock_guard<std::mutex> lock(Mutex);
    Entries.clear();
    Total = 0;
}

int PictureCache::Count() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return int(Entries.size());
}

qint64 PictureCache::Bytes() const {
    std::lock_guard<std::mutex> lock(Mutex);
    return Total;
}
