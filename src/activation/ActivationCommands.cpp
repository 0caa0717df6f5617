#include "Activation.h"
#include "Errors.h"
#include "Screen.h"
#include "Shuffle.h"
#include "Unit2.h"

#include <QToolButton>

void TForm1::sp1Click() {
    EnableRequest request;
    request.ProgramDir = ProgramDir;
    request.WindowsDir = WindowsDir;
    request.StateFile = StateFilePath();
    request.Screen = ScreenSize();
    request.BestWidth = BestWidth;
    request.BestHeight = BestHeight;
    request.Seed = ShuffleSeed();
    // Loaded into copies: a failed enable leaves the preview's pictures as they were.
    ::WorkBitmap bitmap = WorkBitmap;
    ::WorkJpeg jpeg = WorkJpeg;
    const std::optional<WallpaperResult> result =
        EnableActivation(Pictures->AllEntries(), request, Registry, bitmap, jpeg);
    if (!result)
        return;
    WorkBitmap = bitmap;
    WorkJpeg = jpeg;
    if (result->DrawRect)
        DrawRect = result->DrawRect->ToQRect();
    FileLines = result->StateLines;

    sp2->setEnabled(true);
    sp1->setEnabled(false);
    // Everything is stored; the user still learns why the screen did not change.
    if (!result->DesktopMessage.isEmpty())
        ShowErrorBox(result->DesktopMessage);
}

void TForm1::sp2Click() {
    RemoveActivation(Registry, WindowsDir, StateFilePath());
    sp2->setEnabled(false);
    sp1->setEnabled(true);
}
