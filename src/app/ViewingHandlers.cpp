// The preview's and the viewer's handlers: previewing a file or an entry, the full-size
// view and the demonstration.
#include "app/Unit2.h"

#include "viewing/Unit2_2.h"
#include "viewing/ViewingCommands.h"
#include "widgets/FileBrowser.h"

namespace {
// Builds a fresh context each call from the window's current members, held by reference, so a
// preview change written through it lands in PreviewedFile itself. It dereferences image1, Label2,
// Prefetch and Form2, so each must exist before any handler here runs.
ViewingContext ViewingOf(TForm1 &form) {
    return {.Preview = *form.image1,
            .Information = *form.Label2,
            .Prefetch = *form.Prefetch,
            .Bitmap = form.WorkBitmap,
            .Jpeg = form.WorkJpeg,
            .ProgramDir = form.ProgramDir,
            .PreviewedFile = form.PreviewedFile,
            .Viewer = *Form2,
            .Session = form.Session};
}
} // namespace

void TForm1::file1Click() {
    PreviewFile(ViewingOf(*this), file1->CurrentFile());
}

void TForm1::List1DblClick() {
    PreviewEntry(ViewingOf(*this), *Pictures, FirstSelectedEntry());
}

void TForm1::PreviewFileRemoved(const QString &path) {
    ForgetRemovedFile(ViewingOf(*this), path);
}

void TForm1::image1Click() {
    ViewPreviewedPicture(ViewingOf(*this));
}

void TForm1::sp4Click() {
    // The demonstration gets the option values as they stand now, including whether each screen's
    // own size is used instead of BestWidth and BestHeight.
    Demonstrate(ViewingOf(*this), *Pictures, FirstSelectedEntry(),
                {BestWidth, BestHeight, BestIsScreen});
}
