#include "activation/Activation.h"
#include "activation/EnabledList.h"
#include "activation/Shuffle.h"
#include "app/Unit2.h"
#include "desktop/Screen.h"
#include "platform/Errors.h"
#include "platform/WorkOnCopies.h"

#include <QApplication>
#include <QToolButton>

namespace {
// Shown while a command runs, which includes waiting for a companion run at work.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
} // namespace

void TForm1::sp1Click() {
    EnableRequest request;
    request.ProgramDir = Folders.Executables;
    request.WindowsDir = WindowsDir;
    request.StateFile = StateFilePath();
    request.Screen = ScreenSize();
    request.Monitors = Monitors();
    request.BestWidth = BestWidth;
    request.BestHeight = BestHeight;
    request.BestIsScreen = BestIsScreen;
    request.Seed = ShuffleSeed();
    // Beside the working area, so that a later start can say which list is rotating.
    request.ListName = ListNameOfCaption(windowTitle());
    // Loaded into copies: a failed enable leaves the preview's pictures as they were.
    std::optional<WallpaperResult> result;
    {
        const WaitCursor wait;
        result = WorkOnCopies(
            [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
                return EnableActivation(Pictures->AllEntries(), request, Registry, bitmap, jpeg);
            },
            WorkBitmap, WorkJpeg);
    }
    if (!result)
        return;
    if (result->DrawRect)
        DrawRect = result->DrawRect->ToQRect();
    FileLines = result->StateLines;

    sp2->setEnabled(true);
    sp1->setEnabled(false);
    sp2->setToolTip(RotationHint(int(Pictures->AllEntries().size()), request.ListName));
    // Everything is stored; the user still learns why the screen did not change.
    if (!result->DesktopMessage.isEmpty())
        ShowErrorBox(DesktopRefusalText(result->DesktopMessage));
}

void TForm1::ShowEnabledList() {
    sp2->setToolTip(RotationHint(CountExportedPictures(ExportListPath(WindowsDir)),
                                 RecordedEnabledList(Registry)));
}

void TForm1::sp2Click() {
    {
        const WaitCursor wait;
        RemoveActivation(Registry, WindowsDir, StateFilePath());
    }
    sp2->setToolTip(QString());
    sp2->setEnabled(false);
    sp1->setEnabled(true);
}
