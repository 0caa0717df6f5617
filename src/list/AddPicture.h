#pragma once

#include "list/PictureList.h"

#include <QString>

class BitmapPicture;
class JpegPicture;

// What decides a new entry: the options dialog's live choice and the resolution.
struct AddingOptions {
    QString Attribute; // C, N, S, B, or R to decide from the picture's size
    bool ShowSize = false;
    int ResolutionWidth = 0;
    int ResolutionHeight = 0;
};

// The placement a picture of width x height gets against a resolution (attribute R).
QString ResolutionRule(int width, int height, int resolutionWidth, int resolutionHeight);

// True when the options need the picture's dimensions, so the file must be read.
bool NeedsMeasuring(const AddingOptions &options);

// The entry for the picture file at `path`. When the options need dimensions they come
// from the file's header, and the work bitmap is left holding that picture (decoded only
// if someone draws it). Throws the loader's errors, leaving the work objects as they were,
// and EUnlistableName, before opening anything, for a name a list file cannot hold.
PictureEntry MakePictureEntry(const QString &path, const AddingOptions &options,
                              BitmapPicture &bitmap, JpegPicture &jpeg);

// Builds the entry completely, then appends it, so a failure leaves the list as it was.
void AddPicture(PictureList &list, const QString &path, const AddingOptions &options,
                BitmapPicture &bitmap, JpegPicture &jpeg);
