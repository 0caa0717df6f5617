#include "viewing/PicturePrefetcher.h"

#include "imaging/PictureKind.h"
#include "platform/Errors.h"
#include "viewing/PictureFit.h"

#include <algorithm>
#include <thread>

namespace {
// Pictures that failed, remembered so that moving to and fro does not decode them again.
constexpr size_t FailuresKept = 16;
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

namespace {

// What the preview draws: the picture scaled smoothly to exactly the key's size, as a
// draw of the decoded picture into that size scales it.
QImage DrawnImage(const QImage &decoded, QSize target) {
    if (decoded.isNull() || decoded.size() == target)
        return decoded;
    return decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

qint64 PixelBytes(QSize size) {
    return qint64(size.width()) * size.height() * 4;
}

bool KnownToFail(const PicturePrefetcher::Shared &state, const RenditionKey &key) {
    return std::find(state.Failed.begin(), state.Failed.end(), key) != state.Failed.end();
}

void Prepare(PicturePrefetcher::Shared &state, const PrefetchRequest &request) {
    std::optional<RenditionKey> key;
    try {
        // Loaded as the preview loads it, so that the pixels are the ones it would decode.
        BitmapPicture bitmap;
        JpegPicture jpeg;
        if (!LoadPictureByKind(PictureKindOfType(request.Kind), OtherKind::LoadsNothing,
                               request.Path, bitmap, jpeg))
            return;
        key = RenditionKeyOf(bitmap, request.Box);
        if (!key || state.Pictures.Contains(*key) || KnownToFail(state, *key))
            return;
        // Room is made before the file is read, for all that this preparation holds at
        // its peak: the file's bytes, the decode and the picture at its drawn size. So the
        // cache and the work under way stay within the limit together, and a picture that
        // could never be prepared within it is not read at all.
        // The size the picture decodes to for drawing at the key's size, known from its header.
        const QSize decoded = bitmap.DecodedSize(key->Target);
        const qint64 peak = key->Version.Size + PixelBytes(decoded) +
                            (decoded == key->Target ? 0 : PixelBytes(key->Target));
        if (!state.Pictures.MakeRoom(peak))
            return;
        const QImage drawn =
            DrawnImage(bitmap.ImageAtLeast(key->Target, &state.Abandon), key->Target);
        // A file written to while it was read is left to whoever draws it.
        if (RenditionKeyOf(bitmap, request.Box) == key)
            state.Pictures.Insert(*key, drawn, bitmap.FileBytes());
    } catch (const std::exception &) {
        if (key && !state.Abandon) {
            state.Failed.push_back(*key);
            if (state.Failed.size() > FailuresKept)
                state.Failed.pop_front();
        }
    }
}

void Run(const std::shared_ptr<PicturePrefetcher::Shared> &shared) {
    PicturePrefetcher::Shared &state = *shared;
    std::unique_lock<std::mutex> lock(state.Mutex);
    for (;;) {
        state.Wake.wait(lock, [&state] { return state.Stopping || !state.Pending.empty(); });
        if (state.Stopping)
            break;
        state.Running = state.Pending.front();
        state.Pending.erase(state.Pending.begin());
        state.Abandon = false;
        const PrefetchRequest request = *state.Running;
        lock.unlock();
        Prepare(state, request);
        lock.lock();
        state.Running.reset();
        if (state.Pending.empty())
            state.Idle.notify_all();
    }
    state.Running.reset();
    state.Finished = true;
    state.Idle.notify_all();
}

// A decode that is told to stop ends within a few rows, far sooner than this.
constexpr std::chrono::milliseconds StopWait{100};

} // namespace

PicturePrefetcher::PicturePrefetcher() : PicturePrefetcher(PictureCache::Limits{}) {}

PicturePrefetcher::PicturePrefetcher(PictureCache::Limits limits)
    : State(std::make_shared<Shared>(limits)) {
    // The thread holds the state, not this object: it may finish after this is gone.
    std::thread([state = State] { Run(state); }).detach();
}

PicturePrefetcher::~PicturePrefetcher() {
    std::unique_lock<std::mutex> lock(State->Mutex);
    State->Stopping = true;
    State->Pending.clear();
    State->Abandon = true;
    State->Wake.notify_all();
    // A decode under way stops at its next rows; a read that hangs ends the thread only
    // when it returns, and the state goes with the thread's share of it then.
    State->Idle.wait_for(lock, StopWait, [this] { return State->Finished; });
    lock.unlock();
    State->Pictures.Clear();
}

void PicturePrefetcher::Want(std::vector<PrefetchRequest> requests) {
    Shared &state = *State;
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Pending.clear();
        for (PrefetchRequest &request : requests)
            if (std::find(state.Pending.begin(), state.Pending.end(), request) ==
                state.Pending.end())
                state.Pending.push_back(std::move(request));
        if (state.Running) {
            const auto same = std::find(state.Pending.begin(), state.Pending.end(), *state.Running);
            if (same == state.Pending.end())
                state.Abandon = true;
            else
                state.Pending.erase(same); // already under way
        }
        if (state.Pending.empty() && !state.Running)
            state.Idle.notify_all();
    }
    state.Wake.notify_one();
}

bool PicturePrefetcher::Serve(BitmapPicture &bitmap, QSize box) {
    Shared &state = *State;
    const std::optional<RenditionKey> key = RenditionKeyOf(bitmap, box);
    if (!key)
        return false;
    const std::optional<Rendition> found = state.Pictures.Find(*key);
    if (found && bitmap.OfferDecoded(key->Target, found->Image, found->FileBytes))
        return true;
    // The caller decodes it now; the same work on the worker would only slow it down.
    std::lock_guard<std::mutex> lock(state.Mutex);
    const auto same = [&](const PrefetchRequest &request) {
        return request.Path == key->Path && request.Box == box;
    };
    state.Pending.erase(std::remove_if(state.Pending.begin(), state.Pending.end(), same),
                        state.Pending.end());
    if (state.Running && same(*state.Running))
        state.Abandon = true;
    else if (state.Pending.empty() && !state.Running)
        state.Idle.notify_all();
    return false;
}

void PicturePrefetcher::Keep(const BitmapPicture &bitmap, QSize box) {
    const std::optional<RenditionKey> key = RenditionKeyOf(bitmap, box);
    if (!key || State->Pictures.Contains(*key))
        return;
    try {
        // Just drawn at this size, so this hands back the decoded picture, decoding nothing.
        const QImage image = bitmap.ImageAtLeast(key->Target);
        if (image.size() == key->Target || image.size() == bitmap.DecodedSize(key->Target))
            State->Pictures.Insert(*key, DrawnImage(image, key->Target), bitmap.FileBytes());
    } catch (const PlatformError &) {
    }
}

bool PicturePrefetcher::WaitUntilIdle(std::chrono::milliseconds timeout) {
    Shared &state = *State;
    std::unique_lock<std::mutex> lock(state.Mutex);
    return state.Idle.wait_for(lock, timeout,
                               [&state] { return state.Pending.empty() && !state.Running; });
}
