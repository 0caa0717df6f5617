#include "viewing/ViewingCommands.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "list/PictureList.h"
#include "platform/FileSystem.h"
#include "platform/WorkOnCopies.h"
#include "viewing/Composition.h"
#include "viewing/Unit2_2.h"

void Demonstrate(const ViewingContext &context, const PictureList &pictures, std::optional<int> row,
                 BestViewArea area) {
    if (!row)
        return;
    const PictureEntry entry = pictures.Entry(*row);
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
            const QSize screen = context.Session.ScreenSize();
            const QSize shown = area.IsScreen ? screen : QSize(area.Width, area.Height);
            canvas =
                Compose(Background::Plain(screen, context.Session.BackgroundColor()),
                        PlacementLayout(entry.Attribute, shown), loaded ? bitmap : BitmapPicture());
            return loaded;
        },
        context.Bitmap, context.Jpeg);
    context.Viewer.ShowFullScreen(canvas);
}
