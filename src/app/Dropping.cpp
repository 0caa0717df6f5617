// Files dropped from a file manager onto the picture list or the file list.
#include "app/Unit2.h"

#include "imaging/PictureKind.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "widgets/FileBrowser.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTreeView>

namespace {
// Local files and folders named by a drop, in the order given.
QStringList LocalPaths(const QList<QUrl> &urls) {
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths << QDir::toNativeSeparators(QFileInfo(url.toLocalFile()).absoluteFilePath());
    return paths;
}

// The kinds the file list shows, by their names in any letter case.
bool IsPictureFile(const QString &path) {
    return FileExists(path) && PictureKindOfPath(path) != PictureKind::Other;
}

bool CarriesFiles(const QMimeData *data) {
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}
} // namespace

void TForm1::PicturesDropped(const QList<QUrl> &urls) {
    QStringList pictures;
    for (const QString &path : LocalPaths(urls))
        if (IsPictureFile(path))
            pictures << path;
    AddFiles(pictures);
}

void TForm1::FilesDropped(const QList<QUrl> &urls) {
    const QStringList paths = LocalPaths(urls);
    if (paths.isEmpty())
        return;
    const QFileInfo first(paths.first());
    const QString folder =
        QDir::toNativeSeparators(first.isDir() ? first.absoluteFilePath() : first.absolutePath());
    if (!QFileInfo(folder).isDir())
        return;
    drive1->ShowDriveOf(folder);
    dir1->SetDirectory(folder);
    // The dropped files that the list shows are selected, the first one current.
    bool current = false;
    for (const QString &path : paths) {
        const auto found = file1->findItems(QFileInfo(path).fileName(),
                                            Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (found.isEmpty() || QFileInfo(path).absolutePath() != first.absolutePath())
            continue;
        if (!current) {
            file1->setCurrentItem(found.first());
            current = true;
        }
        found.first()->setSelected(true);
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
    const bool onPictures = watched == List1->viewport();
    const bool onFiles = watched == file1->viewport();
    if (!onPictures && !onFiles)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (!CarriesFiles(drag->mimeData()))
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (!CarriesFiles(drop->mimeData()))
            return false;
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        const QList<QUrl> urls = drop->mimeData()->urls();
        // The file manager waits for the drop to finish: the work runs afterwards.
        QMetaObject::invokeMethod(
            this,
            [this, urls, onPictures] {
                Guarded([&] { onPictures ? PicturesDropped(urls) : FilesDropped(urls); });
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}
