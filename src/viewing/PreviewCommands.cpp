#include "app/Unit2.h"
#include "viewing/Unit2_2.h"

#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/WorkOnCopies.h"
#include "viewing/Composition.h"
#include "viewing/PictureFit.h"
#include "viewing/PreviewPrefetch.h"
#include "widgets/FileBrowser.h"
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
void ShowNoPicture(TForm1 &form) {
    form.PreviewedFile.clear();
    form.Prefetch->Stop();
    form.image1->setEnabled(false);
    form.Label2->setText(QStringLiteral("Нет картинки!"));
    form.image1->SetCanvas(
        LoadCanvas(ProgramFile(form.ProgramDir, QStringLiteral("pics/not.bmp"))));
}

void ShowNoFile(TForm1 &form) {
    form.image1->SetCanvas(
        LoadCanvas(ProgramFile(form.ProgramDir, QStringLiteral("pics/not.bmp"))));
    form.Label2->setText(QStringLiteral("Нет файла!!!"));
    form.image1->setEnabled(false);
    form.PreviewedFile.clear();
    form.Prefetch->Stop();
}

// Loads, draws and commits a preview; false when there is no picture to show. On an
// error nothing of the main window changes: the work objects are only replaced, and the
// preview made clickable, once the preview is drawn, so a click on the preview always
// opens the picture it shows.
bool ShowPreview(TForm1 &form, PictureKind kind, const QString &path) {
    QImage canvas;
    const bool drawn = WorkOnCopies(
        [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
            if (LoadByKind(kind, path, bitmap, jpeg) == Loaded::NoPicture)
                return false;
            form.Prefetch->Serve(bitmap, PreviewBox);
            canvas = PreviewCanvas(form.ProgramDir, bitmap);
            form.Prefetch->Keep(bitmap, PreviewBox);
            return true;
        },
        form.WorkBitmap, form.WorkJpeg);
    if (!drawn)
        return false;
    form.image1->SetCanvas(canvas);
    form.image1->setEnabled(true);
    form.PreviewedFile = path;
    form.Prefetch->Previewed();
    return true;
}

void WriteInformationLine(TForm1 &form, const QString &path) {
    form.Label2->setText(
        InformationText(form.WorkBitmap.Width(), form.WorkBitmap.Height(), FileSizeOf(path)));
}

} // namespace

void TForm1::file1Click() {
    const QString path = file1->CurrentFile();
    Prefetch->FileSelected(PreviewBox);
    const PictureKind kind = PictureKindOfPath(path);
    if (kind == PictureKind::Other) {
        ShowNoPicture(*this);
        return;
    }
    if (!ShowPreview(*this, kind, path)) {
        ShowNoPicture(*this);
        return;
    }
    WriteInformationLine(*this, path);
}

void TForm1::List1DblClick() {
    const std::optional<int> row = FirstSelectedEntry();
    if (!row)
        return;
    Prefetch->EntrySelected(*row, PreviewBox);
    const PictureEntry &entry = Pictures->Entry(*row);
    const QString path = entry.Path;
    if (!FileExists(path)) {
        ShowNoFile(*this);
        return;
    }
    // A type other than BMP or JPG has no picture to show: showing the previous one with
    // this file's size would mislead.
    if (!ShowPreview(*this, PictureKindOfType(entry.Type), path)) {
        ShowNoPicture(*this);
        return;
    }
    // An entry added without measuring is measured by its first preview.
    if (entry.Size == QLatin1String("0"))
        Pictures->SetSize(*row, DimensionsText(WorkBitmap.Width(), WorkBitmap.Height()));
    WriteInformationLine(*this, path);
}

void TForm1::PreviewFileRemoved(const QString &path) {
    if (!path.isEmpty() && path == PreviewedFile)
        ShowNoFile(*this);
}

void TForm1::image1Click() {
    const QSize screen = Session.ScreenSize();
    const Background desktop = Background::Plain(screen, Session.BackgroundColor());
    if (!WorkBitmap.IsEmpty())
        Prefetch->Serve(WorkBitmap, screen);
    Form2->ShowFullScreen(Compose(desktop, PictureLayout::FitInto(screen), WorkBitmap));
}
