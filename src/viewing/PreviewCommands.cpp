#include "viewing/ViewingCommands.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "list/PictureList.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WorkOnCopies.h"
#include "viewing/Composition.h"
#include "viewing/PictureFit.h"
#include "viewing/PreviewPrefetch.h"
#include "viewing/Unit2_2.h"
#include "widgets/ImageBox.h"

#include <QLabel>

namespace {
const QSize PreviewBox(210, 158);

QImage LoadCanvas(const QString &path) {
    BitmapPicture bitmap;
    bitmap.LoadFromFile(path);
    return bitmap.Image().convertToFormat(QImage::Format_RGB32);
}

// The picture over the preview background, fitted into the box. Built aside, so that a
// picture that fails to decode leaves the preview as it was.
QImage PreviewCanvas(const QString &programDir, const BitmapPicture &picture) {
    const QImage backdrop = LoadCanvas(ProgramFile(programDir, QStringLiteral("pics/fon.bmp")));
    return Compose(Background::Picture(backdrop), PictureLayout::FitInto(PreviewBox), picture);
}

enum class Loaded { Picture, NoPicture };

// Loads by kind into the given objects; any other kind loads nothing.
Loaded LoadByKind(PictureKind kind, const QString &path, BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (!LoadPictureByKind(kind, OtherKind::LoadsNothing, path, bitmap, jpeg))
        return Loaded::NoPicture;
    return bitmap.IsEmpty() ? Loaded::NoPicture : Loaded::Picture;
}

// The fallbacks: the "no picture" background, a message, and a preview that cannot be
// clicked. For a file that is no picture the preview is disabled and the message written
// before the background is loaded; for a list entry whose file is gone the background
// comes first. Either way a missing background leaves the preview as it was.
void ShowNoPicture(const ViewingContext &context) {
    context.PreviewedFile.clear();
    context.Prefetch.Stop();
    context.Preview.setEnabled(false);
    context.Information.setText(QStringLiteral("Нет картинки!"));
    context.Preview.SetCanvas(
        LoadCanvas(ProgramFile(context.ProgramDir, QStringLiteral("pics/not.bmp"))));
}

void ShowNoFile(const ViewingContext &context) {
    context.Preview.SetCanvas(
        LoadCanvas(ProgramFile(context.ProgramDir, QStringLiteral("pics/not.bmp"))));
    context.Information.setText(QStringLiteral("Нет файла!!!"));
    context.Preview.setEnabled(false);
    context.PreviewedFile.clear();
    context.Prefetch.Stop();
}

// Loads, draws and commits a preview; false when there is no picture to show. On an
// error nothing of the main window changes: the work objects are only replaced, and the
// preview made clickable, once the preview is drawn, so a click on the preview always
// opens the picture it shows.
bool ShowPreview(const ViewingContext &context, PictureKind kind, const QString &path) {
    QImage canvas;
    const bool drawn = WorkOnCopies(
        [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
            if (LoadByKind(kind, path, bitmap, jpeg) == Loaded::NoPicture)
                return false;
            context.Prefetch.Serve(bitmap, PreviewBox);
            canvas = PreviewCanvas(context.ProgramDir, bitmap);
            context.Prefetch.Keep(bitmap, PreviewBox);
            return true;
        },
        context.Bitmap, context.Jpeg);
    if (!drawn)
        return false;
    context.Preview.SetCanvas(canvas);
    context.Preview.setEnabled(true);
    context.PreviewedFile = path;
    context.Prefetch.Previewed();
    return true;
}

void WriteInformationLine(const ViewingContext &context, const QString &path) {
    context.Information.setText(
        InformationText(context.Bitmap.Width(), context.Bitmap.Height(), FileSizeOf(path)));
}

} // namespace

void PreviewFile(const ViewingContext &context, const QString &path) {
    context.Prefetch.FileSelected(PreviewBox);
    const PictureKind kind = PictureKindOfPath(path);
    if (kind == PictureKind::Other) {
        ShowNoPicture(context);
        return;
    }
    if (!ShowPreview(context, kind, path)) {
        ShowNoPicture(context);
        return;
    }
    WriteInformationLine(context, path);
}

void PreviewEntry(const ViewingContext &context, PictureList &pictures, std::optional<int> row) {
    if (!row)
        return;
    context.Prefetch.EntrySelected(*row, PreviewBox);
    const PictureEntry &entry = pictures.Entry(*row);
    const QString path = entry.Path;
    if (!FileExists(path)) {
        ShowNoFile(context);
        return;
    }
    // A type other than BMP or JPG has no picture to show: showing the previous one with
    // this file's size would mislead.
    if (!ShowPreview(context, PictureKindOfType(entry.Type), path)) {
        ShowNoPicture(context);
        return;
    }
    // An entry added without measuring is measured by its first preview.
    if (entry.Size == QLatin1String("0"))
        pictures.SetSize(*row, DimensionsText(context.Bitmap.Width(), context.Bitmap.Height()));
    WriteInformationLine(context, path);
}

void ForgetRemovedFile(const ViewingContext &context, const QString &path) {
    if (!path.isEmpty() && path == context.PreviewedFile)
        ShowNoFile(context);
}

void ViewPreviewedPicture(const ViewingContext &context) {
    const QSize screen = context.Session.ScreenSize();
    const Background desktop = Background::Plain(screen, context.Session.BackgroundColor());
    if (!context.Bitmap.IsEmpty())
        context.Prefetch.Serve(context.Bitmap, screen);
    context.Viewer.ShowFullScreen(Compose(desktop, PictureLayout::FitInto(screen), context.Bitmap));
}
