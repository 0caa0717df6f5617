#include "list/AddPicture.h"

#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "list/ListFile.h"
#include "platform/Paths.h"
#include "viewing/PictureFit.h"
#include "viewing/Placement.h"

namespace {
const QString CodeCenter = PlacementCode(Placement::Centre);
const QString CodeTile = PlacementCode(Placement::Tile);
const QString CodeStretch = PlacementCode(Placement::Stretch);
const QString CodeBest = PlacementCode(Placement::Best);
const QString CodeByResolution = ByResolutionCode;
} // namespace

QString ResolutionRule(int width, int height, int resolutionWidth, int resolutionHeight) {
    // A picture without pixels has nothing to tile, stretch or fit; centring it is
    // harmless, and the ratios below would divide by zero.
    if (width <= 0 || height <= 0)
        return CodeCenter;

    // The ratios are compared in single precision on purpose: two ratios that round to
    // the same float count as the same shape.
    const float kx = float(resolutionWidth) / float(width);
    const float ky = float(resolutionHeight) / float(height);

    QString code;
    if (kx == ky)
        code = CodeStretch;
    if ((width == resolutionWidth && height == resolutionHeight) || kx != ky)
        code = CodeCenter;
    if (resolutionWidth / width >= 3 && resolutionHeight / height >= 3)
        code = CodeTile;
    if (width > resolutionWidth || height > resolutionHeight)
        code = CodeBest;
    return code;
}

bool NeedsMeasuring(const AddingOptions &options) {
    return options.ShowSize || options.Attribute == CodeByResolution;
}

PictureEntry MakePictureEntry(const QString &path, const AddingOptions &options,
                              BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (!ListFileCanHold(path))
        throw EUnlistableName::WhenAdding(path);
    PictureEntry entry;
    const QString fileName = ExtractFileName(path);
    entry.Name = fileName.left(fileName.indexOf(QLatin1Char('.'))); // whole name when no dot
    const QString extension = ExtractFileExt(path);
    entry.Type = UpperCaseAscii(extension.mid(1));
    entry.Path = path;
    entry.Size = QStringLiteral("0");
    entry.Attribute = options.Attribute;

    if (!NeedsMeasuring(options))
        return entry; // the file is not opened at all

    // By kind, as everywhere: the content says which loader reads it, and a name of no
    // other kind is read as a JPEG. Every loader reads the header only.
    LoadPictureByKind(PictureKindOfExtension(extension), OtherKind::ReadAsJpeg, path, bitmap, jpeg);
    const int width = bitmap.Width();
    const int height = bitmap.Height();

    if (options.Attribute == CodeByResolution) {
        entry.Attribute =
            ResolutionRule(width, height, options.ResolutionWidth, options.ResolutionHeight);
        entry.Size = DimensionsText(width, height);
    } else if (options.ShowSize) {
        entry.Size = DimensionsText(width, height);
    }
    return entry;
}

void AddPicture(PictureList &list, const QString &path, const AddingOptions &options,
                BitmapPicture &bitmap, JpegPicture &jpeg) {
    list.Append(MakePictureEntry(path, options, bitmap, jpeg));
}
