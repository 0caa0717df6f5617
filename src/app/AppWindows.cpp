#include "app/AppWindows.h"

#include "app/Unit2.h"
#include "list/AddingCommands.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "options/Unit4.h"
#include "viewing/Unit2_2.h"
#include "widgets/AppStyle.h"

namespace {
// What the options dialog reads and writes of the main window.
OptionsContext OptionsOf(TForm1 &form) {
    return {.BestWidth = form.BestWidth,
            .BestHeight = form.BestHeight,
            .BestIsScreen = form.BestIsScreen,
            .ResolutionWidth = form.ResolutionWidth,
            .ResolutionHeight = form.ResolutionHeight,
            .BgPicture = form.BgPicture,
            .ProgramDir = form.ProgramDir,
            .Folders = form.Folders,
            .Jpeg = form.WorkJpeg,
            .Session = form.Session};
}
} // namespace

void CreateAppWindows(DesktopSession &session) {
    // Installed before any window exists: changing the style later would polish every
    // widget again and lose their fonts.
    InstallAppStyle();
    new TForm1(session);
    // The options dialog and the folder chooser belong to the main window: they stay
    // above it while open.
    TForm1 *mainWindow = Form1;
    new TForm4(OptionsOf(*mainWindow), mainWindow);
    new TForm5([mainWindow] { CancelAdding(mainWindow->BatchIndex, *mainWindow->file1); });
    new TForm2(session);
    new TForm6(*mainWindow->Pictures, *mainWindow->List1, *Form5, mainWindow);
}

void DestroyAppWindows() {
    delete Form6;
    delete Form2;
    delete Form5;
    delete Form4;
    delete Form1;
}
