#pragma once

#include "list/AddPicture.h"

#include <QStringList>

#include <functional>

class BitmapPicture;
class FileListBox;
class JpegPicture;
class PictureList;
class QWidget;
class TForm5;

// What adding works with: the list and its view (not repainted during a batch), the file
// browser's file list, the work pictures new files are measured with, the batch's loop
// position (which the progress window's cancel button moves), the progress window, and
// the main window, which gets the keyboard back after a batch. The options are read for
// every file, as the options dialog shows them at that moment.
struct AddingContext {
    PictureList &Pictures;
    QWidget &ListView;
    FileListBox &Files;
    BitmapPicture &Bitmap;
    JpegPicture &Jpeg;
    int &BatchIndex;
    TForm5 &Progress;
    QWidget &Window;
    std::function<AddingOptions()> Options;
};

// Adds the file list's current file.
void AddCurrentFile(const AddingContext &context);
// "Добавить все" and "Добавить выбранные": a batch over the file list, with the progress
// window. A batch is not started while another one runs.
void AddAllFiles(const AddingContext &context);
void AddSelectedFiles(const AddingContext &context);
// Adds the given picture files as "Добавить выбранные" adds the selected ones.
void AddFiles(const AddingContext &context, const QStringList &paths);
// The progress window's cancel button: the running batch stops once its loop position
// passes the file list's last file.
void CancelAdding(int &batchIndex, const FileListBox &files);
