#pragma once

#include "viewing/PicturePrefetcher.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <vector>

class BitmapPicture;
class DesktopSession;
class FileListBox;
class PictureList;

// The main window's prefetching: while a picture is previewed, its neighbours in the
// file list (or in the picture list, when it was previewed from there) are decoded for
// the preview on a worker thread, and after a moment on one picture its full-screen
// rendition for the viewer. The handlers draw exactly what they drew before; they only
// find the decoding done. Nothing here waits for the worker.
class PreviewPrefetch : public QObject {
    Q_OBJECT
public:
    // How long a picture is on show before its full-screen rendition is prepared.
    static constexpr int DwellMilliseconds = 250;

    // Follows the file browser's `files` and the picture list `pictures`; `shown` is the
    // work bitmap, which holds the picture on show; the session tells the screen's size.
    PreviewPrefetch(const FileListBox &files, const PictureList &pictures,
                    const BitmapPicture &shown, const DesktopSession &session,
                    QObject *parent = nullptr);
    ~PreviewPrefetch() override;

    // Off, every picture is decoded when it is drawn.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return Worker != nullptr; }
    // Null when off.
    PicturePrefetcher *Prefetcher() { return Worker.get(); }

    // The file list's selection moved; `box` is the preview box.
    void FileSelected(QSize box);
    // A picture-list entry is being previewed.
    void EntrySelected(int row, QSize box);
    // Around drawing `bitmap` fitted into `box`: hands it what was prepared, and keeps
    // what it decoded itself.
    void Serve(BitmapPicture &bitmap, QSize box);
    void Keep(const BitmapPicture &bitmap, QSize box);
    // A picture is on show in the preview.
    void Previewed();
    // No picture on show, or another folder: nothing is wanted any more.
    void Stop();

private:
    void PrepareFullView();

    const FileListBox &Files;
    const PictureList &Pictures;
    const BitmapPicture &Shown;
    const DesktopSession &Session;
    std::unique_ptr<PicturePrefetcher> Worker;
    QTimer Dwell;
    std::vector<PrefetchRequest> Neighbours;
    int LastFileRow = -1;
    int LastEntryRow = -1;
};
