#include "imaging/PictureKind.h"

#include "imaging/Pictures.h"
#include "platform/Paths.h"

PictureKind PictureKindOfType(const QString &type) {
    const QString upper = UpperCaseAscii(type);
    if (upper == QLatin1String("BMP"))
        return PictureKind::Bitmap;
    if (upper == QLatin1String("JPG"))
        return PictureKind::Jpeg;
    return PictureKind::Other;
}

PictureKind PictureKindOfExtension(const QString &extension) {
    if (!extension.startsWith(QLatin1Char('.')))
        return PictureKind::Other;
    return PictureKindOfType(extension.mid(1));
}

PictureKind PictureKindOfPath(const QString &path) {
    return PictureKindOfExtension(ExtractFileExt(path));
}

QString PictureTypeText(PictureKind kind) {
    switch (kind) {
    case PictureKind::Bitmap:
        return QStringLiteral("BMP");
    case PictureKind::Jpeg:
        return QStringLiteral("JPG");
    case PictureKind::Other:
        break;
    }
    return QString();
}

bool LoadPictureByKind(PictureKind kind, OtherKind other, const QString &path,
                       BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (kind == PictureKind::Other && other == OtherKind::LoadsNothing)
        return false;
    if (kind == PictureKind::Bitmap) {
        bitmap.LoadFromFile(path);
    } else {
        jpeg.LoadFromFile(path);
        bitmap.Assign(jpeg);
    }
    return true;
}
