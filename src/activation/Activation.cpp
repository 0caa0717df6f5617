#include "activation/Activation.h"

#include "activation/ActivationLog.h"
#include "activation/EnabledList.h"

#include "activation/ActivationLock.h"
#include "activation/ChangeJournal.h"
#include "platform/Desktop.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "activation/LineReader.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/Registry.h"
#include "activation/Shuffle.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

// Names under the Windows directory start at a root when there is none, as the state file's.
QString ExportListPath(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("/System/PictoraPics.ini"));
}

QString StateFileFor(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("System/Pictora.ini"));
}

QString RunLockPath(const QString &windowsDir) {
    return ProgramFile(windowsDir, QStringLiteral("System/Pictora.lock"));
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

QString NewBitmapPath(const QString &picture, const QString &windowsDir) {
    const QString folder = OwnBitmapFolder(windowsDir);
    // The picture's name keeps the folder readable; the random part makes every change a
    // new file, which desktops that cache by name need to notice it.
    QString base = ExtractFileName(picture);
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
        base.truncate(dot);
    base = base.left(80);
    const QString wanted = JoinPath(folder, base + QStringLiteral(".bmp"));
    // No Windows folder: never a folder of ours in whatever the current folder is.
    if (windowsDir.isEmpty())
        throw EFCreateError(wanted);
    QDir().mkpath(folder);
    QTemporaryFile reserved(JoinPath(folder, base + QStringLiteral("-XXXXXX.bmp")));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        throw EFCreateError(wanted);
    const QString path = QDir::toNativeSeparators(reserved.fileName());
    reserved.close();
    return path;
}

namespace {
QString Canonical(const QString &path) { return QFileInfo(path).canonicalFilePath(); }

bool SamePath(const QString &a, const QString &b) {
    const Qt::CaseSensitivity cs =
        NativePathStyle() == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return !a.isEmpty() && a.compare(b, cs) == 0;
}
} // namespace

bool IsOwnBitmap(const QString &path, const QString &windowsDir) {
    if (path.isEmpty() || UpperCaseAscii(ExtractFileExt(path)) != QLatin1String(".BMP"))
        return false;
    // The folder part is resolved, so neither ".." nor a linked folder leads outside.
    const QFileInfo info(path);
    return SamePath(Canonical(info.absolutePath()), Canonical(OwnBitmapFolder(windowsDir)));
}

void RemoveOwnBitmapsExcept(const QString &windowsDir, const QString &keep) {
    const QDir folder(OwnBitmapFolder(windowsDir));
    if (!folder.exists())
        return;
    const QString kept = Canonical(keep);
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*.bmp")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files)
        if (!SamePath(Canonical(file.filePath()), kept) && !QFile::remove(file.filePath()))
            qCWarning(lcActivation).noquote()
                << "old wallpaper bitmap not removed:" << QDir::toNativeSeparators(file.filePath());
}

QString RecordedBitmap(const QStringList &stateLines) {
    if (stateLines.size() >= 3 && stateLines[1] == DeleteFileLine)
        return stateLines[2];
    return QString();
}

QStringList ReadStateLines(const QString &stateFile) {
    QStringList lines;
    if (!QFileInfo(stateFile).isFile())
        return lines;
    try {
        LineReader reader(stateFile);
        QByteArray line;
        while (lines.size() < 3 && reader.Next(line))
            lines << QString::fromLocal8Bit(line);
    } catch (const EFOpenError &) {
    }
    return lines;
}

namespace {
void LoadPicture(const QString &path, const QString &extension, WorkBitmap &bitmap, WorkJpeg &jpeg) {
    if (extension == QLatin1String(".BMP")) {
        bitmap.LoadFromFile(path);
    } else {
        jpeg.LoadFromFile(path);
        bitmap.Assign(jpeg);
    }
}

// Saves a made bitmap under a fresh name; a failed save leaves no file behind.
template <typename Save> QString SaveMadeBitmap(const WallpaperRequest &request, Save save) {
    const QString target = NewBitmapPath(request.Picture, request.WindowsDir);
    try {
        save(target);
    } catch (...) {
        DeleteFileAt(target);
        QDir().rmdir(OwnBitmapFolder(request.WindowsDir)); // only when nothing else is in it
        throw;
    }
    return target;
}

} // namespace

WallpaperResult PrepareWallpaper(const WallpaperRequest &request, WorkBitmap &bitmap,
                                 WorkJpeg &jpeg) {
    const QString &p = request.Picture;
    // An empty attribute is just another text that is not a placement code.
    const QChar a = request.Attribute.isEmpty() ? QChar() : request.Attribute[0];
    const QString extension = UpperCaseAscii(ExtractFileExt(p));
    const bool isBmp = extension == QLatin1String(".BMP");
    const bool isJpeg = extension == QLatin1String(".JPG");

    WallpaperResult result;
    result.StateLines = QStringList{ActiveLine};
    // A file that is neither converted nor composed is the wallpaper itself.
    result.Wallpaper = p;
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
    result.Fit = a == QLatin1Char('N')   ? WallpaperFit::Tile
                 : a == QLatin1Char('S') ? WallpaperFit::Stretch
                 : a == QLatin1Char('B') ? WallpaperFit::Composed
                                         : WallpaperFit::Centre;

    // The desktop is never pointed at a file that is not there.
    if (p.isEmpty() || !QFileInfo(p).isFile())
        throw EFOpenError(p);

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
        result.Wallpaper = SaveMadeBitmap(request, [&](const QString &target) {
            composition.SaveToFile(target);
        });
        result.Made = true;
    } else if (isJpeg) {
        LoadPicture(p, extension, bitmap, jpeg);
        result.Wallpaper = SaveMadeBitmap(request, [&](const QString &target) {
            bitmap.SaveToFile(target);
        });
        result.Made = true;
    } else if (isBmp) {
        // Shown as it is, but only when it is a bitmap at all.
        ReadBmpSize(p);
    }
    if (result.Made)
        result.StateLines << DeleteFileLine << result.Wallpaper;
    return result;
}

void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile,
                    Registry &registry, ChangeJournal &journal) {
    journal.KeepFile(stateFile);
    SaveLines(stateFile, wallpaper.StateLines);

    for (const char *name : {"Wallpaper", "TileWallpaper", "WallpaperStyle"})
        journal.KeepValue(RootKey::CurrentUser, DesktopKey, QLatin1String(name));
    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(DesktopKey, false);
    registry.WriteString(QStringLiteral("Wallpaper"), wallpaper.Wallpaper);
    if (!wallpaper.Tile.isEmpty()) {
        registry.WriteString(QStringLiteral("TileWallpaper"), wallpaper.Tile);
        registry.WriteString(QStringLiteral("WallpaperStyle"), wallpaper.Style);
    }
    registry.CloseKey();
}

QString ShowOnDesktop(const WallpaperResult &wallpaper) {
    WallpaperSpec spec;
    spec.File = wallpaper.Wallpaper;
    spec.Fit = wallpaper.Fit;
    const DesktopOutcome outcome = CurrentDesktop().Apply(spec);
    if (outcome.Applied)
        return QString();
    return outcome.Message.isEmpty() ? QStringLiteral("The desktop did not take the wallpaper.")
                                     : outcome.Message;
}

void RemoveEarlierBitmaps(const WallpaperResult &wallpaper, const QString &windowsDir) {
    RemoveOwnBitmapsExcept(windowsDir, wallpaper.Wallpaper);
}

WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             WorkBitmap &bitmap, WorkJpeg &jpeg) {
    WallpaperResult result = PrepareWallpaper(request, bitmap, jpeg);
    {
        ChangeJournal journal(registry);
        if (result.Made)
            journal.Created(result.Wallpaper);
        WriteWallpaper(result, request.StateFile, registry, journal);
        journal.Commit();
    }
    // The earlier bitmap goes only once the desktop shows the new one; when it did not
    // take it, the earlier one may still be on screen.
    result.DesktopMessage = ShowOnDesktop(result);
    if (result.DesktopMessage.isEmpty())
        RemoveEarlierBitmaps(result, request.WindowsDir);
    return result;
}

namespace {
void WriteUserValues(Registry &registry, qint64 position, QSize screen) {
    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(PositionValue, QString::number(position));
    if (screen.isValid()) {
        registry.WriteString(ScreenWidthValue, QString::number(screen.width()));
        registry.WriteString(ScreenHeightValue, QString::number(screen.height()));
    }
    registry.CloseKey();
}
} // namespace

void WriteRotation(Registry &registry, ChangeJournal &journal, qint64 position, QSize screen) {
    journal.KeepKey(RootKey::CurrentUser, VendorKey);
    journal.KeepKey(RootKey::CurrentUser, ProgramKey);
    for (const QString &name : {PositionValue, ScreenWidthValue, ScreenHeightValue})
        journal.KeepValue(RootKey::CurrentUser, ProgramKey, name);
    WriteUserValues(registry, position, screen);
}

std::optional<WallpaperResult> EnableActivation(const std::vector<PictureEntry> &entries,
                                                const EnableRequest &request,
                                                Registry &registry, WorkBitmap &bitmap,
                                                WorkJpeg &jpeg) {
    if (entries.empty())
        return std::nullopt;
    // A companion run still at work finishes first; past the wait, enabling goes ahead.
    ActivationLock lock(request.WindowsDir);
    lock.Acquire(CommandLockWaitMs);

    const std::vector<int> order = DrawOrder(int(entries.size()), request.Seed);
    const PictureEntry &first = entries[size_t(order.front())];
    WallpaperRequest wallpaper;
    wallpaper.Picture = first.Path;
    wallpaper.Attribute = first.Attribute;
    wallpaper.WindowsDir = request.WindowsDir;
    wallpaper.StateFile = request.StateFile;
    wallpaper.Screen = request.Screen;
    wallpaper.BestWidth = request.BestWidth;
    wallpaper.BestHeight = request.BestHeight;
    // The picture is made ready before anything is written: it is what fails most often.
    WallpaperResult result = PrepareWallpaper(wallpaper, bitmap, jpeg);

    ChangeJournal journal(registry);
    if (result.Made)
        journal.Created(result.Wallpaper);
    journal.KeepKey(RootKey::LocalMachine, VendorKey);
    journal.KeepKey(RootKey::LocalMachine, ProgramKey);
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, QStringLiteral("BestWidth"));
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, QStringLiteral("BestHeight"));
    WriteWorkingArea(registry, request.BestWidth, request.BestHeight);
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, EnabledListValue);
    RecordEnabledList(registry, request.ListName);

    const QString exportPath = ExportListPath(request.WindowsDir);
    journal.KeepFile(exportPath);
    SaveExportedList(entries, order, exportPath);

    journal.KeepValue(RootKey::LocalMachine, RunKey, CompanionValueName);
    RegisterCompanion(registry, request.ProgramDir);

    // The first line is shown now; the next log-in starts from the second.
    WriteRotation(registry, journal, 1, request.Screen);
    WriteWallpaper(result, request.StateFile, registry, journal);
    journal.Commit();

    result.DesktopMessage = ShowOnDesktop(result);
    if (result.DesktopMessage.isEmpty())
        RemoveEarlierBitmaps(result, request.WindowsDir);
    return result;
}

void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile) {
    // A companion run in progress finishes before anything is removed, and none starts
    // until all is gone, so nothing re-enables after a disable.
    ActivationLock lock(windowsDir);
    lock.Acquire(CommandLockWaitMs);

    registry.SetRootKey(RootKey::LocalMachine);
    registry.DeleteKey(VendorKey);
    DeleteFileAt(ExportListPath(windowsDir));
    // A state file removed by hand must not leave the log-in registration behind with no
    // way to remove it: skip what it would have named and finish the rest. Only the
    // program's own bitmaps are ever deleted, whatever the state file names.
    const QString recorded = RecordedBitmap(ReadStateLines(stateFile));
    if (IsOwnBitmap(recorded, windowsDir))
        DeleteFileAt(recorded);
    RemoveOwnBitmapsExcept(windowsDir, QString());
    QDir().rmdir(OwnBitmapFolder(windowsDir));
    DeleteFileAt(stateFile);
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.DeleteValue(CompanionValueName);
    registry.CloseKey();
    registry.SetRootKey(RootKey::CurrentUser);
    registry.DeleteKey(VendorKey);
}
