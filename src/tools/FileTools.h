#pragma once

#include "imaging/Pictures.h"

#include <QString>

// The converted file's name: the path without its last three characters, followed by the
// new extension ("SEA.JPG" gives "SEA.bmp", "x.jpeg" gives "x.jbmp").
QString ConvertedName(const QString &path, const QString &extension);

// Both conversions also take a picture of every further kind (PNG, WebP, HEIF, AVIF,
// JPEG XL) by its content; its transparency is composed over black.
//
// Writes a BMP copy of a JPEG file beside it, through the shared picture objects;
// returns the target. Throws the loader's error or EFCreateError; the target is written
// atomically, so a failure leaves no half-written file and an existing target whole.
QString ConvertJpegToBitmap(const QString &path, JpegPicture &jpeg, BitmapPicture &bitmap);
// Writes a baseline JPEG (quality 90) copy of a BMP file beside it; returns the target.
QString ConvertBitmapToJpeg(const QString &path, BitmapPicture &bitmap, JpegPicture &jpeg);
