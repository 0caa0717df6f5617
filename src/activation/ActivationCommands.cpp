#include "Activation.h"
#include "EnabledList.h"
#include "Screen.h"
#include "Shuffle.h"
#include "Unit2.h"

#include <QToolButton>

void TForm1::sp1Click() {
    const std::vector<PictureEntry> &entries = Pictures->AllEntries();
    if (entries.empty())
        return;
    WriteWorkingArea(Registry, BestWidth, BestHeight);
    // Beside the working area, so that a later start can say which list is rotating.
    const QString listName = ListNameOfCaption(windowTitle());
    RecordEnabledList(Registry, listName);
    const int first = ExportPictureList(entries, ShuffleSeed(), ExportListPath(WindowsDir));
    RegisterCompanion(Registry, Folders.Executables);

    WallpaperRequest request;
    request.Picture = entries[size_t(first)].Path;
    request.Attribute = entries[size_t(first)].Attribute;
    request.WindowsDir = WindowsDir;
    request.StateFile = StateFilePath();
    request.Screen = ScreenSize();
    request.BestWidth = BestWidth;
    request.BestHeight = BestHeight;
    const WallpaperResult result = SetWallpaper(request, Registry, WorkBitmap, WorkJpeg);
    if (result.DrawRect)
        DrawRect = result.DrawRect->ToQRect();
    FileLines = result.StateLines;

    sp2->setEnabled(true);
    sp1->setEnabled(false);
    sp2->setToolTip(RotationHint(int(entries.size()), listName));
}

void TForm1::ShowEnabledList() {
    sp2->setToolTip(RotationHint(CountExportedPictures(ExportListPath(WindowsDir)),
                                 RecordedEnabledList(Registry)));
}

void TForm1::sp2Click() {
    RemoveActivation(Registry, WindowsDir, StateFilePath());
    sp2->setToolTip(QString());
    sp2->setEnabled(false);
    sp1->setEnabled(true);
}
