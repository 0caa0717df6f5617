#pragma once

#include "imaging/Pictures.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <list>
#include <mutex>
#include <optional>

// Which decoded picture an entry holds: one version of one file, decoded for drawing
// at one size. A file that changes gets a new version, so a stale entry is never found.
struct RenditionKey {
    QString Path;
    bool Jpeg = false;
    FileVersion Version;
    QSize Target; // what the picture is drawn at
    bool operator==(const RenditionKey &) const = default;
};

// A picture drawn at its key's size, with the bytes of the file it came from, so that
// whoever takes it can later draw the picture at another size even when the file is gone.
struct Rendition {
    QImage Image;
    QByteArray FileBytes;
};

// A few decoded pictures, the least recently used given up first, within a count and a
// byte limit that hold whatever the pictures: pixels and file bytes together. Safe to use
// from several threads.
class PictureCache {
public:
    struct Limits {
        int Entries = 8;
        qint64 Bytes = qint64(60) << 20;
    };

    PictureCache();
    explicit PictureCache(Limits limits);

    // The entry; finding it makes it the most recently used.
    std::optional<Rendition> Find(const RenditionKey &key);
    bool Contains(const RenditionKey &key) const;
    // Gives up entries until one more of `bytes` fits; false when it never would.
    bool MakeRoom(qint64 bytes);
    // Adds or replaces an entry; one larger than the byte limit is not kept.
    bool Insert(const RenditionKey &key, const QImage &image,
                const QByteArray &fileBytes = QByteArray());
    void Clear();

    int Count() const;
    qint64 Bytes() const;
    Limits Bounds() const { return Bound; }

private:
    struct Entry {
        RenditionKey Key;
        Rendition Picture;
        qint64 Bytes = 0;
    };
    const Limits Bound;
    mutable std::mutex Mutex;
    std::list<Entry> Entries; // most recently used first
    qint64 Total = 0;

    std::list<Entry>::iterator Locate(const RenditionKey &key);
    void EvictDownTo(int entries, qint64 bytes);
};
