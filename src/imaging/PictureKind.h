#pragma once

#include <QString>

class BitmapPicture;
class JpegPicture;

// What a picture file is taken for. The program goes by the name alone: ".bmp" is a
// bitmap, ".jpg" a JPEG, in any letter case; the contents are never sniffed.
enum class PictureKind { Bitmap, Jpeg, Other };

// From a file name's extension with its dot (".BMP", ".jpg"), or from a whole path.
PictureKind PictureKindOfExtension(const QString &extension);
PictureKind PictureKindOfPath(const QString &path);
// From a list entry's type column ("BMP", "jpg").
PictureKind PictureKindOfType(const QString &type);
// The type column's text for a kind: "BMP", "JPG", or empty for any other.
QString PictureTypeText(PictureKind kind);

// What a file of any other kind gives: nothing at all, or a read as a JPEG (so that its
// error is the JPEG loader's).
enum class OtherKind { LoadsNothing, ReadAsJpeg };

// Loads a picture by kind into the given work objects: a bitmap into `bitmap`; a JPEG
// into `jpeg` and then into `bitmap`. Both loaders read the header only. True when a
// loader ran; throws the loader's errors.
bool LoadPictureByKind(PictureKind kind, OtherKind other, const QString &path,
                       BitmapPicture &bitmap, JpegPicture &jpeg);
