#include "FileBrowser.h"
#include "FileSystem.h"
#include "FileTools.h"
#include "Unit2.h"

void TForm1::Bitmap1Click() {
    ConvertJpegToBitmap(file1->CurrentFile(), WorkJpeg, WorkBitmap);
    file1->Update();
}

void TForm1::Jpeg1Click() {
    ConvertBitmapToJpeg(file1->CurrentFile(), WorkBitmap, WorkJpeg);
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
