#include "app/Unit2.h"
#include "viewing/Unit2_2.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WorkOnCopies.h"
#include "viewing/Composition.h"

void TForm1::sp4Click() {
    const std::optional<int> row = FirstSelectedEntry();
    if (!row)
        return;
    const PictureEntry entry = Pictures->Entry(*row);
    if (!FileExists(entry.Path))
        return;

    // Loaded and drawn aside: a picture that fails to decode shows its error, and neither
    // the viewer nor the work bitmap changes.
    QImage canvas;
    WorkOnCopies(
        [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
            // No picture of an entry of another kind: the plain desktop colour is shown.
            const bool loaded = LoadPictureByKind(
                PictureKindOfType(entry.Type), OtherKind::LoadsNothing, entry.Path, bitmap, jpeg);
            // The screen as the desktop would show the picture with this placement; a
            // placement that is not one of the four codes leaves the plain desktop colour.
            // A "Scan" area is the screen as it is now.
            const QSize screen = Session.ScreenSize();
            const QSize area = BestIsScreen ? screen : QSize(BestWidth, BestHeight);
            canvas =
                Compose(Background::Plain(screen, Session.BackgroundColor()),
                        PlacementLayout(entry.Attribute, area), loaded ? bitmap : BitmapPicture());
            return loaded;
        },
        WorkBitmap, WorkJpeg);
    Form2->ShowFullScreen(canvas);
}
