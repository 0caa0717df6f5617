#include "tools/FileTools.h"

#include "platform/Paths.h"

QString ConvertedName(const QString &path, const QString &extension) {
    return ReplaceLastThree(path, extension);
}

QString ConvertJpegToBitmap(const QString &path, JpegPicture &jpeg, BitmapPicture &bitmap) {
    jpeg.LoadFromFile(path);
    bitmap.Assign(jpeg);
    const QString target = ConvertedName(path, QStringLiteral("bmp"));
    bitmap.SaveToFile(target);
    return target;
}

QString ConvertBitmapToJpeg(const QString &path, BitmapPicture &bitmap, JpegPicture &jpeg) {
    bitmap.LoadFromFile(path);
    jpeg.Assign(bitmap);
    const QString target = ConvertedName(path, QStringLiteral("jpg"));
    jpeg.SaveToFile(target);
    return target;
}
