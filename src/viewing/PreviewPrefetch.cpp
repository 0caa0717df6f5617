/*
 * Feeds a PicturePrefetcher worker with decode requests for the rows around the picture being
 * previewed, taken from the file list or the picture list, and after a dwell adds the shown
 * picture at screen size. Each selection handler rebuilds Neighbours and hands the whole list to
 * Want. LastFileRow and LastEntryRow remember the previous row of one list at a time: a selection
 * in one list clears the other's. A null Worker means prefetching is off, and every method checks
 * it before touching the worker. Previewed starts the dwell timer; selections and Stop stop it.
 */
#include "viewing/PreviewPrefetch.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "list/PictureList.h"
#include "platform/Paths.h"
#include "widgets/FileBrowser.h"

namespace {
// The kinds the preview loads, as a request names them; anything else is not prepared.
QString PreparedKind(PictureKind kind) {
    return PictureTypeText(kind);
}
} // namespace

PreviewPrefetch::PreviewPrefetch(const FileListBox &files, const PictureList &pictures,
                                 const BitmapPicture &shown, const DesktopSession &session,
                                 QObject *parent)
    : QObject(parent), Files(files), Pictures(pictures), Shown(shown), Session(session),
      Worker(std::make_unique<PicturePrefetcher>()) {
    // Single-shot, so each Previewed call prepares the full view at most once.
    Dwell.setSingleShot(true);
    Dwell.setInterval(DwellMilliseconds);
    connect(&Dwell, &QTimer::timeout, this, &PreviewPrefetch::PrepareFullView);
    // Another folder, or the same one read again: what was wanted is gone from view.
    connect(Files.model(), &QAbstractItemModel::modelAboutToBeReset, this, &PreviewPrefetch::Stop);
}

PreviewPrefetch::~PreviewPrefetch() = default;

// Stop runs first, so the timer is stopped and nothing is wanted before a worker is dropped.
// Turning it on while already on keeps the existing worker.
void PreviewPrefetch::SetEnabled(bool enabled) {
    Stop();
    if (enabled && !Worker)
        Worker = std::make_unique<PicturePrefetcher>();
    else if (!enabled)
        Worker.reset();
}

void PreviewPrefetch::FileSelected(QSize box) {
    Dwell.stop();
    const int row = Files.currentRow();
    // With no current row, or a current row that is no longer selected, nothing is previewed, so
    // nothing stays wanted.
    if (!Worker || row < 0 || !Files.IsSelected(row)) {
        Stop();
        return;
    }
    Neighbours.clear();
    for (const int neighbour : NeighbourRows(row, LastFileRow, Files.FileCount())) {
        const QString path = Files.FilePath(neighbour);
        const QString kind = PreparedKind(PictureKindOfPath(path));
        if (!kind.isEmpty())
            Neighbours.push_back({path, kind, box});
    }
    // The previous row is passed to NeighbourRows on the next call. Setting LastEntryRow to -1
    // means a later entry selection starts with no previous row.
    LastFileRow = row;
    LastEntryRow = -1;
    Worker->Want(Neighbours);
}

void PreviewPrefetch::EntrySelected(int row, QSize box) {
    Dwell.stop();
    if (!Worker)
        return;
    Neighbours.clear();
    for (const int neighbour : NeighbourRows(row, LastEntryRow, Pictures.Count())) {
        const PictureEntry &entry = Pictures.Entry(neighbour);
        const QString kind = PreparedKind(PictureKindOfType(entry.Type));
        if (!kind.isEmpty())
            Neighbours.push_back({entry.Path, kind, box});
    }
    // Mirrors FileSelected, which clears LastEntryRow the same way.
    LastEntryRow = row;
    LastFileRow = -1;
    Worker->Want(Neighbours);
}

void PreviewPrefetch::Serve(BitmapPicture &bitmap, QSize box) {
    if (Worker)
        Worker->Serve(bitmap, box);
}

void PreviewPrefetch::Keep(const BitmapPicture &bitmap, QSize box) {
    if (Worker)
        Worker->Keep(bitmap, box);
}

// Each call restarts the 250 ms wait. A selection within that time stops it before PrepareFullView
// runs.
void PreviewPrefetch::Previewed() {
    if (Worker)
        Dwell.start();
}

void PreviewPrefetch::Stop() {
    Dwell.stop();
    Neighbours.clear();
    LastFileRow = -1;
    LastEntryRow = -1;
    if (Worker)
        Worker->Want({});
}

void PreviewPrefetch::PrepareFullView() {
    if (!Worker)
        return;
    // A picture decoded whole for its preview already is ready for the screen; one decoded
    // smaller (a JPEG, a WebP) is decoded again, larger, for the screen.
    const std::optional<HeldPictureFile> file = Shown.SourceFile();
    // Other kinds, or no held file, return without changing what is wanted.
    if (!file || (file->Kind != PictureKind::Jpeg && file->Kind != PictureKind::WebP))
        return;
    // The shown picture comes first, with the screen as its box, followed by the neighbours last
    // built. With two neighbours, three requests are wanted.
    std::vector<PrefetchRequest> wanted{
        {file->Path, PictureTypeText(file->Kind), Session.ScreenSize()}};
    wanted.insert(wanted.end(), Neighbours.begin(), Neighbours.end());
    Worker->Want(std::move(wanted));
}
