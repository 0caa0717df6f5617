#include "tools/FileTools.h"

#include "imaging/PictureKind.h"
#include "platform/Paths.h"

QString ConvertedName(const QString &path, const QString &extension) {
    return ReplaceLastThree(path, extension);
}

namespace {
// A picture of a further kind (PNG, WebP, ...) by its content. A bitmap or a JPEG, or a file
// of no kind, is read as the conversion has always read its source (`own`): as a JPEG to
// make a bitmap, as a bitmap to make a JPEG.
bool LoadFurtherKind(const QString &path, PictureKind own, BitmapPicture &bitmap) {
    const PictureKind kind = PictureKindOfFile(path, own);
    if (kind == PictureKind::Bitmap || kind == PictureKind::Jpeg)
        return false;
    bitmap.LoadPicture(path, kind);
    return true;
}
} // namespace

QString ConvertJpegToBitmap(const QString &path, JpegPicture &jpeg, BitmapPicture &bitmap) {
    if (!LoadFurtherKind(path, PictureKind::Jpeg, bitmap)) {
        jpeg.LoadFromFile(path);
        bitmap.Assign(jpeg);
    }
    const QString target = ConvertedName(path, QStringLiteral("bmp"));
    bitmap.SaveToFile(target);
    return target;
}

QString ConvertBitmapToJpeg(const QString &path, BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (!LoadFurtherKind(path, PictureKind::Bitmap, bitmap))
        bitmap.LoadFromFile(path);
    jpeg.Assign(bitmap);
    const QString target = ConvertedName(path, QStringLiteral("jpg"));
    jpeg.SaveToFile(target);
    return target;
}
