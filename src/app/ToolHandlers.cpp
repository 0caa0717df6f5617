// The file list's menu handlers: converting and deleting the current file.
#include "app/Unit2.h"

#include "tools/FileToolCommands.h"

void TForm1::Bitmap1Click() {
    ConvertCurrentToBitmap(*file1, WorkBitmap, WorkJpeg);
}

void TForm1::Jpeg1Click() {
    ConvertCurrentToJpeg(*file1, WorkBitmap, WorkJpeg);
}

void TForm1::N1Click() {
    PreviewFileRemoved(DeleteCurrentFile(*file1));
}
