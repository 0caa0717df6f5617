#include "app/AppWindows.h"

#include "app/Unit2.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "options/Unit4.h"
#include "viewing/Unit2_2.h"
#include "widgets/AppStyle.h"

void CreateAppWindows(DesktopSession &session) {
    // Installed before any window exists: changing the style later would polish every
    // widget again and lose their fonts.
    InstallAppStyle();
    new TForm1(session);
    // The options dialog and the folder chooser belong to the main window: they stay
    // above it while open.
    new TForm4(session, Form1);
    new TForm5();
    new TForm2(session);
    new TForm6(Form1);
}

void DestroyAppWindows() {
    delete Form6;
    delete Form2;
    delete Form5;
    delete Form4;
    delete Form1;
}
