/*
 * Runs the file browser's convert and delete commands on its current file. The conversions go
 * through WorkOnCopies, so the shared pictures change only when the conversion returns without
 * throwing, and each command then reads the list again.
 */
#include "tools/FileToolCommands.h"

#include "platform/FileSystem.h"
#include "platform/WorkOnCopies.h"
#include "tools/FileTools.h"
#include "widgets/FileBrowser.h"

void ConvertCurrentToBitmap(FileListBox &files, BitmapPicture &bitmap, JpegPicture &jpeg) {
    // An exception from the conversion leaves this function, so Update is not reached in that
    // case.
    WorkOnCopies(
        [&](JpegPicture &jpegCopy, BitmapPicture &bitmapCopy) {
            ConvertJpegToBitmap(files.CurrentFile(), jpegCopy, bitmapCopy);
        },
        jpeg, bitmap);
    files.Update();
}

void ConvertCurrentToJpeg(FileListBox &files, BitmapPicture &bitmap, JpegPicture &jpeg) {
    WorkOnCopies(
        [&](BitmapPicture &bitmapCopy, JpegPicture &jpegCopy) {
            ConvertBitmapToJpeg(files.CurrentFile(), bitmapCopy, jpegCopy);
        },
        bitmap, jpeg);
    files.Update();
}

QString DeleteCurrentFile(FileListBox &files) {
    // The list is read again also when the system refused.
    const QString path = files.CurrentFile();
    MoveFileToTrash(path);
    files.Update();
    // Whether the file is gone is checked after the move, so a refused move gives an empty string.
    return FileExists(path) ? QString() : path;
}
