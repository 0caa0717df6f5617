// The main window's handlers of "Включить" and "Выключить".
#include "app/Unit2.h"

#include "activation/ActivationCommands.h"

#include <QToolButton>

namespace {
// A fresh context is built on every call from the form's current fields, so a change made in the
// options is seen by the next click; sp1 and sp2 go in as the enable and disable buttons.
ActivationContext ActivationOf(TForm1 &form) {
    return {.Store = form.Registry,
            .Folders = form.Folders,
            .WindowsDir = form.WindowsDir,
            .StateFile = form.StateFilePath(),
            .Pictures = *form.Pictures,
            .BestWidth = form.BestWidth,
            .BestHeight = form.BestHeight,
            .BestIsScreen = form.BestIsScreen,
            .Bitmap = form.WorkBitmap,
            .Jpeg = form.WorkJpeg,
            .Session = form.Session,
            .EnableButton = *form.sp1,
            .DisableButton = *form.sp2,
            .DrawRect = form.DrawRect,
            .StateLines = form.FileLines,
            .Caption = form.windowTitle()};
}
} // namespace

// Enabling runs with the context built from this form.
void TForm1::sp1Click() {
    EnableRotation(ActivationOf(*this));
}

// Disabling runs with the same kind of context.
void TForm1::sp2Click() {
    DisableRotation(ActivationOf(*this));
}

// The global qualifier calls the free function of the same name, not this member again.
void TForm1::ShowEnabledList() {
    ::ShowEnabledList(ActivationOf(*this));
}
