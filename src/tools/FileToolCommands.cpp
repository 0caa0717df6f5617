#include "app/Unit2.h"
#include "platform/FileSystem.h"
#include "platform/WorkOnCopies.h"
#include "tools/FileTools.h"
#include "widgets/FileBrowser.h"

// The conversions work on copies of the shared pictures and keep them only when the
// conversion succeeded, so a damaged file leaves the preview's pictures as they were.
void TForm1::Bitmap1Click() {
    WorkOnCopies(
        [&](JpegPicture &jpeg, BitmapPicture &bitmap) {
            ConvertJpegToBitmap(file1->CurrentFile(), jpeg, bitmap);
        },
        WorkJpeg, WorkBitmap);
    file1->Update();
}

void TForm1::Jpeg1Click() {
    WorkOnCopies(
        [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
            ConvertBitmapToJpeg(file1->CurrentFile(), bitmap, jpeg);
        },
        WorkBitmap, WorkJpeg);
    file1->Update();
}

void TForm1::N1Click() {
    // A deletion the system refuses is not reported; the list is read again all the same.
    const QString path = file1->CurrentFile();
    MoveFileToTrash(path);
    file1->Update();
    if (!FileExists(path))
        PreviewFileRemoved(path);
}
