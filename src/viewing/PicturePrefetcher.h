#pragma once

#include "imaging/Pictures.h"
#include "viewing/PictureCache.h"

#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A picture to prepare: a file loaded by kind ("BMP" or "JPG"), to be drawn fitted into
// a box (the preview box, the screen).
struct PrefetchRequest {
    QString Path;
    QString Kind;
    QSize Box;
    bool operator==(const PrefetchRequest &) const = default;
};

// The size a picture is drawn at when fitted into a box, as the preview and the viewer
// draw it; empty when nothing would be drawn.
QSize FittedSize(QSize picture, QSize box);

// The rows next to `row` among `count`, in the order the user will most likely reach
// them: onward in the direction of the last move (from `previous`), back, then two on.
std::vector<int> NeighbourRows(int row, int previous, int count);

// What `bitmap` draws fitted into `box`, as a cache key; nothing when the bitmap holds
// plain pixels rather than a picture file, or would draw nothing.
std::optional<RenditionKey> RenditionKeyOf(const BitmapPicture &bitmap, QSize box);

// Decodes wanted pictures one after another on its own thread into a bounded cache.
// The caller says what it wants, most wanted first; work no longer wanted is abandoned
// within a few rows of decoding. A picture that cannot be decoded is only left out: its
// error is the business of whoever draws it. What the cache keeps is the picture at the
// size it is drawn at and the file's bytes; everything a preparation holds, the file's
// bytes and the whole decode included, stays within the cache's byte limit.
class PicturePrefetcher {
public:
    PicturePrefetcher();
    explicit PicturePrefetcher(PictureCache::Limits limits);
    // Abandons what is under way and waits a moment for the thread, never for a read: a
    // worker stuck opening or reading a file (a hung network share) ends on its own once
    // the read returns.
    ~PicturePrefetcher();
    PicturePrefetcher(const PicturePrefetcher &) = delete;
    PicturePrefetcher &operator=(const PicturePrefetcher &) = delete;

    // Replaces what is wanted; an empty list stops everything.
    void Want(std::vector<PrefetchRequest> requests);
    // Gives `bitmap` what was prepared for drawing it fitted into `box`; true when there
    // was something. The bitmap draws the same pixels either way, only sooner, and with
    // the file's bytes it can still be drawn at other sizes when the file is gone. When
    // there was nothing, the worker gives up preparing it.
    bool Serve(BitmapPicture &bitmap, QSize box);
    // Keeps what `bitmap` has just decoded for drawing into `box`, so that coming back to
    // the same picture finds it ready.
    void Keep(const BitmapPicture &bitmap, QSize box);

    // Waits until nothing is wanted or under way; false at the timeout.
    bool WaitUntilIdle(std::chrono::milliseconds timeout);
    PictureCache &Cache() { return State->Pictures; }

    // Everything the worker thread touches; it outlives this object while the thread runs.
    struct Shared {
        explicit Shared(PictureCache::Limits limits) : Pictures(limits) {}
        PictureCache Pictures;
        std::mutex Mutex;
        std::condition_variable Wake;
        std::condition_variable Idle;
        std::vector<PrefetchRequest> Pending;
        std::optional<PrefetchRequest> Running;
        std::atomic<bool> Abandon{false};
        bool Stopping = false;
        bool Finished = false;           // the thread has ended
        std::deque<RenditionKey> Failed; // the worker's own: no lock
    };

private:
    std::shared_ptr<Shared> State;
};
