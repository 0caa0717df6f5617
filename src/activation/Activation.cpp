#include "Activation.h"

#include "Desktop.h"
#include "Errors.h"
#include "FileSystem.h"
#include "Paths.h"
#include "Pictures.h"
#include "Registry.h"
#include "Shuffle.h"
#include "TextFile.h"

#include <QDir>

// Names under the Windows directory start at a root when there is none, as the state file's.
QString ExportListPath(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/PictoraPics.ini"));
}

QString CompanionProgramPath(const QString &programDir) {
#ifdef Q_OS_WIN
    return ProgramFile(programDir, QStringLiteral("pict4.exe"));
#else
    return ProgramFile(programDir, QStringLiteral("pict4"));
#endif
}

QString OwnBitmapFolder(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/Pictora"));
}

void WriteWorkingArea(Registry &registry, int bestWidth, int bestHeight) {
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(QStringLiteral("BestWidth"), QString::number(bestWidth));
    registry.WriteString(QStringLiteral("BestHeight"), QString::number(bestHeight));
    registry.CloseKey();
}

int ExportPictureList(const std::vector<PictureEntry> &entries, quint32 seed,
                      const QString &exportPath) {
    if (entries.empty())
        return -1;
    const std::vector<int> order = DrawOrder(int(entries.size()), seed);
    SaveExportedList(entries, order, exportPath);
    return order.front();
}

void SaveExportedList(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                      const QString &exportPath) {
    // Each line is encoded once, in list order, then the lines are copied out in the drawn
    // order: a million entries cost no million intermediate strings, and the random reads
    // touch one buffer instead of every entry's own strings.
    QByteArray encoded;
    std::vector<qsizetype> starts;
    starts.reserve(entries.size() + 1);
    for (const PictureEntry &entry : entries) {
        starts.push_back(encoded.size());
        encoded += entry.Path.toLocal8Bit();
        encoded += '|';
        encoded += entry.Attribute.toLocal8Bit();
        encoded += "\r\n";
    }
    starts.push_back(encoded.size());
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (const int r : order)
        bytes.append(encoded.constData() + starts[size_t(r)], starts[size_t(r) + 1] - starts[size_t(r)]);
    SaveFileAtomically(exportPath, bytes);
}

void RegisterCompanion(Registry &registry, const QString &programDir) {
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.WriteString(CompanionValueName, CompanionProgramPath(programDir));
    registry.CloseKey();
}

QString TemporaryBitmapPath(const QString &picture, const QString &windowsDir) {
    const QString beside = ReplaceLastThree(picture, QStringLiteral("bmp"));
    if (!FileExists(beside))
        return beside;
    // The name is taken by a file of the user's, or is the picture itself (a best-view
    // .bmp): writing there would destroy it, and the state file would later delete it.
    const QString folder = OwnBitmapFolder(windowsDir);
    QDir().mkpath(folder);
    return JoinPath(folder, ExtractFileName(beside));
}

QString RecordedBitmap(const QStringList &stateLines) {
    if (stateLines.size() >= 3 && stateLines[1] == DeleteFileLine)
        return stateLines[2];
    return QString();
}

namespace {
void DeleteRecordedBitmap(const QStringList &stateLines) {
    if (const QString bitmap = RecordedBitmap(stateLines); !bitmap.isEmpty())
        DeleteFileAt(bitmap);
}

void LoadPicture(const QString &path, const QString &extension, WorkBitmap &bitmap, WorkJpeg &jpeg) {
    if (extension == QLatin1String(".BMP")) {
        bitmap.LoadFromFile(path);
    } else {
        jpeg.LoadFromFile(path);
        bitmap.Assign(jpeg);
    }
}
} // namespace

WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             WorkBitmap &bitmap, WorkJpeg &jpeg) {
    const QString &p = request.Picture;
    // An empty attribute is just another text that is not a placement code: the command
    // must not stop half-way after the registry and the Run value are written.
    const QChar a = request.Attribute.isEmpty() ? QChar() : request.Attribute[0];
    const QString extension = UpperCaseAscii(ExtractFileExt(p));
    const bool isBmp = extension == QLatin1String(".BMP");
    const bool isJpeg = extension == QLatin1String(".JPG");

    if (FileExists(request.StateFile))
        DeleteRecordedBitmap(LoadLines(request.StateFile));

    WallpaperResult result;
    result.StateLines = QStringList{ActiveLine};
    // A file that is neither converted nor composed is the wallpaper itself. (The name
    // with "bmp" in place of its last three characters would, on a case-sensitive file
    // system or for another extension, name some other file.)
    result.Wallpaper = p;

    if (a == QLatin1Char('B') && (isBmp || isJpeg)) {
        const QSize screen = request.Screen;
        WorkBitmap composition;
        composition.SetSize(screen.width(), screen.height());
        composition.Fill(QRect(0, 0, screen.width(), screen.height()), Qt::black);
        LoadPicture(p, extension, bitmap, jpeg);
        result.DrawRect = BestViewRect(screen.width(), screen.height(), request.BestWidth,
                                       request.BestHeight, bitmap.Width(), bitmap.Height());
        // A picture or working area without width or height has no fit: it stays black.
        if (result.DrawRect)
            composition.StretchDraw(result.DrawRect->ToQRect(), bitmap);
        const QString temporary = TemporaryBitmapPath(p, request.WindowsDir);
        composition.SaveToFile(temporary);
        result.StateLines << DeleteFileLine << temporary;
        result.Wallpaper = temporary;
    } else if (isJpeg) {
        const QString temporary = TemporaryBitmapPath(p, request.WindowsDir);
        LoadPicture(p, extension, bitmap, jpeg);
        bitmap.SaveToFile(temporary);
        result.StateLines << DeleteFileLine << temporary;
        result.Wallpaper = temporary;
    }

    SaveLines(request.StateFile, result.StateLines);

    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(DesktopKey, false);
    registry.WriteString(QStringLiteral("Wallpaper"), result.Wallpaper);
    if (a == QLatin1Char('C') || a == QLatin1Char('B')) {
        result.Tile = QStringLiteral("0");
        result.Style = QStringLiteral("0");
    } else if (a == QLatin1Char('N')) {
        result.Tile = QStringLiteral("1");
        result.Style = QStringLiteral("0");
    } else if (a == QLatin1Char('S')) {
        result.Tile = QStringLiteral("0");
        result.Style = QStringLiteral("2");
    }
    if (!result.Tile.isEmpty()) {
        registry.WriteString(QStringLiteral("TileWallpaper"), result.Tile);
        registry.WriteString(QStringLiteral("WallpaperStyle"), result.Style);
    }
    registry.CloseKey();

    // The values alone wait for the desktop's next reading; the user expects it now.
    WallpaperSpec spec;
    spec.File = result.Wallpaper;
    spec.Fit = a == QLatin1Char('N')   ? WallpaperFit::Tile
               : a == QLatin1Char('S') ? WallpaperFit::Stretch
               : a == QLatin1Char('B') ? WallpaperFit::Composed
                                       : WallpaperFit::Centre;
    const DesktopOutcome outcome = CurrentDesktop().Apply(spec);
    if (!outcome.Applied)
        result.DesktopMessage = outcome.Message;
    return result;
}

void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile) {
    registry.SetRootKey(RootKey::LocalMachine);
    registry.DeleteKey(VendorKey);
    DeleteFileAt(ExportListPath(windowsDir));
    // A state file removed by hand must not leave the log-in registration behind with no
    // way to remove it: skip what it would have named and finish the rest.
    QStringList stateLines;
    try {
        stateLines = LoadLines(stateFile);
    } catch (const EFOpenError &) {
    }
    DeleteRecordedBitmap(stateLines);
    DeleteFileAt(stateFile);
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.DeleteValue(CompanionValueName);
    registry.CloseKey();
}
