// Adding pictures from the file browser: a double click, "Добавить все" and
// "Добавить выбранные".

#include "app/Unit2.h"
#include "list/AddPicture.h"
#include "list/Unit5.h"
#include "options/Unit4.h"
#include "widgets/FileBrowser.h"
#include "widgets/Gauge.h"
#include "widgets/RepaintLock.h"
#include "widgets/SearchAnimation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <functional>
#include <optional>

namespace {

// The options as the dialog shows them now, accepted or not.
AddingOptions CurrentAddingOptions() {
    return {Form4->AttributeCode(), Form4->ShowSizeChecked(), Form1->ResolutionWidth,
            Form1->ResolutionHeight};
}

// Where a batch adds and what it works with; the options are read for every file, as the
// dialog shows them at that moment.
struct BatchTarget {
    PictureList &List;
    QWidget *View;
    std::function<AddingOptions()> Options;
    BitmapPicture &Bitmap;
    JpegPicture &Jpeg;
};

// One adding batch with the progress window. The list is not repainted meanwhile, and
// new entries are held back and appended in chunks: each append makes the list view lay
// out all its rows again at the next message processing, which per file would cost the
// whole list. Held entries count as added; any command run meanwhile flushes them first.
class AddingBatch {
public:
    AddingBatch(BatchTarget target, TForm5 &progress, int maximum, QWidget *returnTo)
        : Target(std::move(target)) {
        Progress.emplace(progress, maximum, returnTo);
        ListRepaint.emplace(Target.View);
        SinceFlush.start();
    }

    void Add(const QString &path) {
        Target.List.Hold(MakePictureEntry(path, Target.Options(), Target.Bitmap, Target.Jpeg));
        if (SinceFlush.elapsed() >= FlushIntervalMs) {
            Target.List.FlushHeld();
            SinceFlush.restart();
        }
        Progress->Step();
    }

    // Keeps what was added, also when the batch stops on a file that cannot be read. The
    // keyboard goes back to the main window, so Ins works again at once.
    void End() {
        Target.List.FlushHeld();
        ListRepaint.reset();
        Progress.reset();
    }

private:
    static constexpr qint64 FlushIntervalMs = 250;
    BatchTarget Target;
    std::optional<ProgressRun> Progress;
    std::optional<RepaintLock> ListRepaint;
    QElapsedTimer SinceFlush;
};

// A second batch started from within the first one's message processing would take
// over its loop index; it is not started.
bool BatchRunning = false;

// Runs `body` as a batch of the main window's list; `body` adds through the batch it is
// given.
template <typename Body> void RunBatch(TForm1 &form, int maximum, Body body) {
    BatchRunning = true;
    AddingBatch batch(
        {*form.Pictures, form.List1, CurrentAddingOptions, form.WorkBitmap, form.WorkJpeg}, *Form5,
        maximum, &form);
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

void TForm1::file1DblClick() {
    const QString path = file1->CurrentFile();
    if (path.isEmpty())
        return;
    AddPicture(*Pictures, path, CurrentAddingOptions(), WorkBitmap, WorkJpeg);
}

void TForm1::N2Click() {
    const int count = file1->FileCount();
    if (count == 0 || BatchRunning)
        return;
    RunBatch(*this, count - 1, [this](AddingBatch &batch) {
        // The count is read again on every pass: cancelling moves the index past it.
        for (BatchIndex = 0; BatchIndex <= file1->FileCount() - 1; ++BatchIndex) {
            batch.Add(file1->FilePath(BatchIndex));
            QApplication::processEvents();
        }
    });
}

void TForm1::N3Click() {
    const int selected = file1->SelectedCount();
    if (selected == 0 || BatchRunning)
        return;
    RunBatch(*this, selected - 1, [this](AddingBatch &batch) {
        for (BatchIndex = 0; BatchIndex <= file1->FileCount() - 1; ++BatchIndex) {
            if (file1->IsSelected(BatchIndex))
                batch.Add(file1->FilePath(BatchIndex));
            QApplication::processEvents();
        }
    });
}

void TForm1::AddFiles(const QStringList &paths) {
    if (paths.isEmpty() || BatchRunning)
        return;
    RunBatch(*this, int(paths.size()) - 1, [this, &paths](AddingBatch &batch) {
        for (int index = 0; index < int(paths.size()); ++index) {
            batch.Add(paths[index]);
            // The cancel button moves the loop index; watch it for a change.
            BatchIndex = -1;
            QApplication::processEvents();
            if (BatchIndex != -1)
                break;
        }
    });
}
