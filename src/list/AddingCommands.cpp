// Adding pictures from the file browser: a double click, "Добавить все" and
// "Добавить выбранные".

#include "list/AddPicture.h"
#include "platform/FileBrowser.h"
#include "platform/Gauge.h"
#include "platform/RepaintLock.h"
#include "platform/SearchAnimation.h"
#include "app/Unit2.h"
#include "options/Unit4.h"
#include "list/Unit5.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <optional>

namespace {

// The options as the dialog shows them now, accepted or not.
AddingOptions CurrentAddingOptions() {
    return {Form4->AttributeCode(), Form4->ShowSizeChecked(), Form1->ResolutionWidth,
            Form1->ResolutionHeight};
}

PictureEntry MakeEntry(const QString &path) {
    return MakePictureEntry(path, CurrentAddingOptions(), Form1->WorkBitmap, Form1->WorkJpeg);
}

// One adding batch with the progress window. The list is not repainted meanwhile, and
// new entries are held back and appended in chunks: each append makes the list view lay
// out all its rows again at the next message processing, which per file would cost the
// whole list. Held entries count as added; any command run meanwhile flushes them first.
class AddingBatch {
public:
    explicit AddingBatch(int maximum) {
        Form5->g1->SetMaxValue(maximum);
        Form5->show();
        Form5->Animate1->SetActive(true);
        ListRepaint.emplace(Form1->List1);
        SinceFlush.start();
    }

    void Add(const QString &path) {
        Form1->Pictures->Hold(MakeEntry(path));
        if (SinceFlush.elapsed() >= FlushIntervalMs) {
            Form1->Pictures->FlushHeld();
            SinceFlush.restart();
        }
    }

    // Keeps what was added, also when the batch stops on a file that cannot be read.
    void End() {
        Form1->Pictures->FlushHeld();
        ListRepaint.reset();
        Form5->g1->SetProgress(0);
        Form5->Animate1->SetActive(false);
        // The keyboard goes back to the main window, so Ins works again at once.
        const bool hadActivation = Form5->isActiveWindow();
        Form5->hide();
        if (hadActivation)
            Form1->activateWindow();
    }

private:
    static constexpr qint64 FlushIntervalMs = 250;
    std::optional<RepaintLock> ListRepaint;
    QElapsedTimer SinceFlush;
};

// A second batch started from within the first one's message processing would take
// over its loop index; it is not started.
bool BatchRunning = false;

// Runs `body` as a batch; `body` adds through the batch it is given.
template <typename Body>
void RunBatch(int maximum, Body body) {
    BatchRunning = true;
    AddingBatch batch(maximum);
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
    RunBatch(count - 1, [this](AddingBatch &batch) {
        // The count is read again on every pass: cancelling moves the index past it.
        for (BatchIndex = 0; BatchIndex <= file1->FileCount() - 1; ++BatchIndex) {
            batch.Add(file1->FilePath(BatchIndex));
            Form5->g1->AddProgress(1);
            QApplication::processEvents();
        }
    });
}

void TForm1::N3Click() {
    const int selected = file1->SelectedCount();
    if (selected == 0 || BatchRunning)
        return;
    RunBatch(selected - 1, [this](AddingBatch &batch) {
        for (BatchIndex = 0; BatchIndex <= file1->FileCount() - 1; ++BatchIndex) {
            if (file1->IsSelected(BatchIndex)) {
                batch.Add(file1->FilePath(BatchIndex));
                Form5->g1->AddProgress(1);
            }
            QApplication::processEvents();
        }
    });
}

void TForm1::AddFiles(const QStringList &paths) {
    if (paths.isEmpty() || BatchRunning)
        return;
    RunBatch(int(paths.size()) - 1, [this, &paths](AddingBatch &batch) {
        for (int index = 0; index < int(paths.size()); ++index) {
            batch.Add(paths[index]);
            Form5->g1->AddProgress(1);
            // The cancel button moves the loop index; watch it for a change.
            BatchIndex = -1;
            QApplication::processEvents();
            if (BatchIndex != -1)
                break;
        }
    });
}
