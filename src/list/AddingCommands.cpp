// Adding pictures from the file browser: a double click, "Добавить все" and
// "Добавить выбранные".

#include "list/AddingCommands.h"

#include "list/Unit5.h"
#include "widgets/FileBrowser.h"
#include "widgets/RepaintLock.h"

#include <QApplication>
#include <QElapsedTimer>

#include <optional>

namespace {

// One adding batch with the progress window. The list is not repainted meanwhile, and
// new entries are held back and appended in chunks: each append makes the list view lay
// out all its rows again at the next message processing, which per file would cost the
// whole list. Held entries count as added; any command run meanwhile flushes them first.
class AddingBatch {
public:
    AddingBatch(const AddingContext &context, int maximum) : Context(context) {
        Progress.emplace(Context.Progress, maximum, &Context.Window);
        ListRepaint.emplace(&Context.ListView);
        SinceFlush.start();
    }

    void Add(const QString &path) {
        Context.Pictures.Hold(
            MakePictureEntry(path, Context.Options(), Context.Bitmap, Context.Jpeg));
        if (SinceFlush.elapsed() >= FlushIntervalMs) {
            Context.Pictures.FlushHeld();
            SinceFlush.restart();
        }
        Progress->Step();
    }

    // Keeps what was added, also when the batch stops on a file that cannot be read. The
    // keyboard goes back to the main window, so Ins works again at once.
    void End() {
        Context.Pictures.FlushHeld();
        ListRepaint.reset();
        Progress.reset();
    }

private:
    static constexpr qint64 FlushIntervalMs = 250;
    const AddingContext &Context;
    std::optional<ProgressRun> Progress;
    std::optional<RepaintLock> ListRepaint;
    QElapsedTimer SinceFlush;
};

// A second batch started from within the first one's message processing would take
// over its loop index; it is not started.
bool BatchRunning = false;

// Runs `body` as a batch of the main window's list; `body` adds through the batch it is
// given.
template <typename Body> void RunBatch(const AddingContext &context, int maximum, Body body) {
    BatchRunning = true;
    AddingBatch batch(context, maximum);
    try {
        body(batch);
    } catch (...) {
        BatchRunning = false;
        batch.End();
        throw; // the error box shows the loader's message
    }
    BatchRunning = false;
    batch.End();
}

} // namespace

void AddCurrentFile(const AddingContext &context) {
    const QString path = context.Files.CurrentFile();
    if (path.isEmpty())
        return;
    AddPicture(context.Pictures, path, context.Options(), context.Bitmap, context.Jpeg);
}

void AddAllFiles(const AddingContext &context) {
    const FileListBox &files = context.Files;
    const int count = files.FileCount();
    if (count == 0 || BatchRunning)
        return;
    RunBatch(context, count - 1, [&](AddingBatch &batch) {
        int &index = context.BatchIndex;
        // The count is read again on every pass: cancelling moves the index past it.
        for (index = 0; index <= files.FileCount() - 1; ++index) {
            batch.Add(files.FilePath(index));
            QApplication::processEvents();
        }
    });
}

void AddSelectedFiles(const AddingContext &context) {
    const FileListBox &files = context.Files;
    const int selected = files.SelectedCount();
    if (selected == 0 || BatchRunning)
        return;
    RunBatch(context, selected - 1, [&](AddingBatch &batch) {
        int &index = context.BatchIndex;
        for (index = 0; index <= files.FileCount() - 1; ++index) {
            if (files.IsSelected(index))
                batch.Add(files.FilePath(index));
            QApplication::processEvents();
        }
    });
}

void AddFiles(const AddingContext &context, const QStringList &paths) {
    if (paths.isEmpty() || BatchRunning)
        return;
    RunBatch(context, int(paths.size()) - 1, [&](AddingBatch &batch) {
        for (int index = 0; index < int(paths.size()); ++index) {
            batch.Add(paths[index]);
            // The cancel button moves the loop index; watch it for a change.
            context.BatchIndex = -1;
            QApplication::processEvents();
            if (context.BatchIndex != -1)
                break;
        }
    });
}

void CancelAdding(int &batchIndex, const FileListBox &files) {
    batchIndex = files.FileCount();
}
