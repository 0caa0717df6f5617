#pragma once

#include <QString>

class BitmapPicture;
class FileListBox;
class JpegPicture;

// The file browser's commands on its current file. The conversions work on copies of the
// work pictures and keep them only when the conversion succeeded, so a damaged file leaves
// the preview's pictures as they were. The file list is read again afterwards.
void ConvertCurrentToBitmap(FileListBox &files, BitmapPicture &bitmap, JpegPicture &jpeg);
void ConvertCurrentToJpeg(FileListBox &files, BitmapPicture &bitmap, JpegPicture &jpeg);
// Moves the current file to the trash; returns its path when it is gone, empty when the
// system refused (which is not reported).
QString DeleteCurrentFile(FileListBox &files);
