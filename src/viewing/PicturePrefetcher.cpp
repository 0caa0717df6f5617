#include "viewing/PicturePrefetcher.h"

#include "imaging/JpegCodec.h"
#include "imaging/PictureKind.h"
#include "platform/Errors.h"
#include "viewing/PictureFit.h"

#include <algorithm>

namespace {
// Pictures that failed, remembered so that moving to and fro does not decode them again.
constexpr size_t FailuresKept = 16;

// The size a picture file decodes to for drawing at the key's size, known from its header.
QSize DecodedSize(const RenditionKey &key, QSize picture) {
    return key.Jpeg ? JpegScaledSize(picture, ChooseJpegScale(picture, key.Target)) : picture;
}
} // namespace

QSize FittedSize(QSize picture, QSize box) {
    if (picture.width() <= 0 || picture.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return QSize();
    const QSize size =
        FitRect(picture.width(), picture.height(), box.width(), box.height()).ToQRect().size();
    return size.width() > 0 && size.height() > 0 ? size : QSize();
}

std::vector<int> NeighbourRows(int row, int previous, int count) {
    const int step = previous >= 0 && row < previous ? -1 : 1;
    std::vector<int> rows;
    for (const int candidate : {row + step, row - step, row + 2 * step})
        if (row >= 0 && row < count && candidate >= 0 && candidate < count)
            rows.push_back(candidate);
    return rows;
}

std::optional<RenditionKey> RenditionKeyOf(const BitmapPicture &bitmap, QSize box) {
    const QSize target = FittedSize(QSize(bitmap.Width(), bitmap.Height()), box);
    if (target.isEmpty())
        return std::nullopt;
    const std::optional<HeldPictureFile> file = bitmap.SourceFile();
    if (!file)
        return std::nullopt;
    return RenditionKey{file->Path, file->Jpeg, file->Version, target};
}

PicturePrefetcher::PicturePrefetcher() : PicturePrefetcher(PictureCache::Limits{}) {}

PicturePrefetcher::PicturePrefetcher(PictureCache::Limits limits) : Pictures(limits) {
    Worker = std::thread([this] { Run(); });
}

PicturePrefetcher::~PicturePrefetcher() {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Stopping = true;
        Pending.clear();
        Abandon = true;
    }
    Wake.notify_all();
    // The decode under way stops at its next rows, so this join is short.
    Worker.join();
}

void PicturePrefetcher::Want(std::vector<PrefetchRequest> requests) {
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Pending.clear();
        for (PrefetchRequest &request : requests)
            if (std::find(Pending.begin(), Pending.end(), request) == Pending.end())
                Pending.push_back(std::move(request));
        if (Running) {
            const auto same = std::find(Pending.begin(), Pending.end(), *Running);
            if (same == Pending.end())
                Abandon = true;
            else
                Pending.erase(same); // already under way
        }
        if (Pending.empty() && !Running)
            Idle.notify_all();
    }
    Wake.notify_one();
}

bool PicturePrefetcher::Serve(BitmapPicture &bitmap, QSize box) {
    const std::optional<RenditionKey> key = RenditionKeyOf(bitmap, box);
    if (!key)
        return false;
    const std::optional<QImage> image = Pictures.Find(*key);
    if (image && bitmap.OfferDecoded(key->Target, *image))
        return true;
    // The caller decodes it now; the same work on the worker would only slow it down.
    std::lock_guard<std::mutex> lock(Mutex);
    const auto same = [&](const PrefetchRequest &request) {
        return request.Path == key->Path && request.Box == box;
    };
    Pending.erase(std::remove_if(Pending.begin(), Pending.end(), same), Pending.end());
    if (Running && same(*Running))
        Abandon = true;
    else if (Pending.empty() && !Running)
        Idle.notify_all();
    return false;
}

void PicturePrefetcher::Keep(const BitmapPicture &bitmap, QSize box) {
    const std::optional<RenditionKey> key = RenditionKeyOf(bitmap, box);
    if (!key || Pictures.Contains(*key))
        return;
    try {
        // Just drawn at this size, so this hands back the decoded picture, decoding nothing.
        const QImage image = bitmap.ImageAtLeast(key->Target);
        if (image.size() == DecodedSize(*key, QSize(bitmap.Width(), bitmap.Height())))
            Pictures.Insert(*key, image);
    } catch (const PlatformError &) {
    }
}

bool PicturePrefetcher::WaitUntilIdle(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(Mutex);
    return Idle.wait_for(lock, timeout, [this] { return Pending.empty() && !Running; });
}

void PicturePrefetcher::Run() {
    std::unique_lock<std::mutex> lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || !Pending.empty(); });
        if (Stopping)
            break;
        Running = Pending.front();
        Pending.erase(Pending.begin());
        Abandon = false;
        const PrefetchRequest request = *Running;
        lock.unlock();
        Prepare(request);
        lock.lock();
        Running.reset();
        if (Pending.empty())
            Idle.notify_all();
    }
    Running.reset();
    Idle.notify_all();
}

bool PicturePrefetcher::KnownToFail(const RenditionKey &key) const {
    return std::find(Failed.begin(), Failed.end(), key) != Failed.end();
}

void PicturePrefetcher::Prepare(const PrefetchRequest &request) {
    std::optional<RenditionKey> key;
    try {
        // Loaded as the preview loads it, so that the pixels are the ones it would decode.
        BitmapPicture bitmap;
        JpegPicture jpeg;
        if (!LoadPictureByKind(PictureKindOfType(request.Kind), OtherKind::LoadsNothing,
                               request.Path, bitmap, jpeg))
            return;
        key = RenditionKeyOf(bitmap, request.Box);
        if (!key || Pictures.Contains(*key) || KnownToFail(*key))
            return;
        // Room is made before the decode, so that the cache and the picture being decoded
        // stay within the cache's limit together; a picture that could never be kept is
        // not decoded at all.
        const QSize decoded = DecodedSize(*key, QSize(bitmap.Width(), bitmap.Height()));
        if (!Pictures.MakeRoom(qint64(decoded.width()) * decoded.height() * 4))
            return;
        const QImage image = bitmap.ImageAtLeast(key->Target, &Abandon);
        // A file written to while it was read is left to whoever draws it.
        if (RenditionKeyOf(bitmap, request.Box) == key)
            Pictures.Insert(*key, image);
    } catch (const std::exception &) {
        if (key && !Abandon) {
            Failed.push_back(*key);
            if (Failed.size() > FailuresKept)
                Failed.pop_front();
        }
    }
}
