#include "activation/Activation.h"

#include "activation/ActivationLog.h"
#include "activation/EnabledList.h"

#include "activation/ActivationLock.h"
#include "activation/ChangeJournal.h"
#include "activation/LineReader.h"
#include "activation/MonitorComposition.h"
#include "activation/Shuffle.h"
#include "activation/WallpaperPlan.h"
#include "desktop/Desktop.h"
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "platform/AtomicWriter.h"
#include "platform/Autostart.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "viewing/Placement.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>

QString CompanionProgramPath(const QString &programDir) {
#ifdef Q_OS_WIN
    return ProgramFile(programDir, QStringLiteral("pict4.exe"));
#else
    return ProgramFile(programDir, QStringLiteral("pict4"));
#endif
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
        encoded += ExportedLineBytes(entry.Path, entry.Attribute);
    }
    starts.push_back(encoded.size());
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (const int r : order)
        bytes.append(encoded.constData() + starts[size_t(r)],
                     starts[size_t(r) + 1] - starts[size_t(r)]);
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
QString Canonical(const QString &path) {
    return QFileInfo(path).canonicalFilePath();
}

bool SamePath(const QString &a, const QString &b) {
    const Qt::CaseSensitivity cs =
        NativePathStyle() == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return !a.isEmpty() && a.compare(b, cs) == 0;
}
} // namespace

bool IsOwnBitmap(const QString &path, const QString &windowsDir) {
    if (path.isEmpty() || PictureKindOfPath(path) != PictureKind::Bitmap)
        return false;
    // The folder part is resolved, so neither ".." nor a linked folder leads outside.
    const QFileInfo info(path);
    return SamePath(Canonical(info.absolutePath()), Canonical(OwnBitmapFolder(windowsDir)));
}

void RemoveOwnBitmapsExcept(const QString &windowsDir, const QStringList &keep) {
    const QDir folder(OwnBitmapFolder(windowsDir));
    if (!folder.exists())
        return;
    QStringList kept;
    for (const QString &path : keep)
        kept << Canonical(path);
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        const QString path = Canonical(file.filePath());
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const QString &k) { return SamePath(path, k); }) &&
            !QFile::remove(file.filePath()))
            qCWarning(lcActivation).noquote()
                << "old wallpaper bitmap not removed:" << QDir::toNativeSeparators(file.filePath());
    }
}

QStringList ReadStateLines(const QString &stateFile) {
    QStringList lines;
    if (!QFileInfo(stateFile).isFile())
        return lines;
    try {
        LineReader reader(stateFile);
        QByteArray line;
        while (lines.size() < MaxStateLines && reader.Next(line))
            lines << QString::fromLocal8Bit(line);
    } catch (const EFOpenError &) {
    }
    return lines;
}

namespace {
std::vector<Monitor> RequestedMonitors(const WallpaperRequest &request) {
    if (!request.Monitors.empty())
        return request.Monitors;
    return {Monitor{QString(), QRect(QPoint(0, 0), request.Screen), true}};
}

// The pixels of every bitmap the plan makes, in the plan's order.
std::vector<BitmapPicture> DrawPlannedBitmaps(const WallpaperPlan &plan,
                                              const BitmapPicture &picture) {
    std::vector<BitmapPicture> bitmaps;
    if (plan.Use == PictureUse::Convert) {
        bitmaps.push_back(picture);
    } else if (plan.Use == PictureUse::Compose && plan.Spanned) {
        bitmaps.push_back(ComposeSpannedBestView(picture, plan.Monitors, plan.Area).Bitmap);
    } else if (plan.Use == PictureUse::Compose) {
        for (MonitorBestView &view : ComposeBestViews(picture, plan.Monitors, plan.Area))
            bitmaps.push_back(std::move(view.Bitmap));
    }
    return bitmaps;
}

// Saves the bitmaps under fresh names; a failed save leaves none of them behind.
QStringList SaveMadeBitmaps(const std::vector<BitmapPicture> &bitmaps, const QString &picture,
                            const QString &windowsDir) {
    QStringList saved;
    try {
        for (const BitmapPicture &bitmap : bitmaps) {
            saved << NewBitmapPath(picture, windowsDir);
            bitmap.SaveToFile(saved.last());
        }
    } catch (...) {
        for (const QString &path : saved)
            DeleteFileAt(path);
        QDir().rmdir(OwnBitmapFolder(windowsDir)); // only when nothing else is in it
        throw;
    }
    return saved;
}
} // namespace

WallpaperResult PrepareWallpaper(const WallpaperRequest &request, BitmapPicture &bitmap,
                                 JpegPicture &jpeg) {
    const QString &p = request.Picture;
    WallpaperPlanInput input;
    input.Picture = p;
    input.Attribute = request.Attribute;
    input.Monitors = RequestedMonitors(request);
    input.DesktopSpans = CurrentDesktop().SpansMonitors();
    input.BestWidth = request.BestWidth;
    input.BestHeight = request.BestHeight;
    WallpaperPlan plan = PlanWallpaper(input);

    // The desktop is never pointed at a file that is not there.
    if (p.isEmpty() || !QFileInfo(p).isFile())
        throw EFOpenError(p);

    const PictureKind kind = PictureKindOfPath(p);
    WallpaperResult result;
    if (plan.Use == PictureUse::AsIs) {
        // Shown as it is, but a bitmap only when it is one at all.
        if (kind == PictureKind::Bitmap)
            ReadBmpSize(p);
    } else {
        LoadPictureByKind(kind, OtherKind::ReadAsJpeg, p, bitmap, jpeg);
        if (plan.Use == PictureUse::Compose) {
            // A picture or working area without width or height has no fit: it stays black.
            const QSize primary = plan.Monitors.front().Geometry.size();
            const QSize area = plan.Area.value_or(primary);
            result.DrawRect = BestViewRect(primary.width(), primary.height(), area.width(),
                                           area.height(), bitmap.Width(), bitmap.Height());
        }
        plan.Bitmaps = SaveMadeBitmaps(DrawPlannedBitmaps(plan, bitmap), p, request.WindowsDir);
    }
    result.Wallpaper = WallpaperValue(plan);
    result.Tile = plan.Tile;
    result.Style = plan.Style;
    result.StateLines = PlannedStateLines(plan);
    result.Made = plan.Bitmaps;
    result.Fit = plan.Fit;
    result.Spec = PlannedSpec(plan);
    return result;
}

void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile, Registry &registry,
                    ChangeJournal &journal) {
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

QString ShowThenRemoveEarlier(const WallpaperResult &wallpaper, const QString &windowsDir) {
    const DesktopOutcome outcome = CurrentDesktop().Apply(wallpaper.Spec);
    if (!outcome.Applied)
        return outcome.Message.isEmpty() ? QStringLiteral("The desktop did not take the wallpaper.")
                                         : outcome.Message;
    // The wallpaper itself is kept too: a picture shown as it is may be one of them.
    RemoveOwnBitmapsExcept(windowsDir, wallpaper.Made + QStringList{wallpaper.Wallpaper});
    return QString();
}

WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             BitmapPicture &bitmap, JpegPicture &jpeg) {
    WallpaperResult result = PrepareWallpaper(request, bitmap, jpeg);
    {
        ChangeJournal journal(registry);
        for (const QString &made : result.Made)
            journal.Created(made);
        WriteWallpaper(result, request.StateFile, registry, journal);
        journal.Commit();
    }
    result.DesktopMessage = ShowThenRemoveEarlier(result, request.WindowsDir);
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
                                                const EnableRequest &request, Registry &registry,
                                                BitmapPicture &bitmap, JpegPicture &jpeg) {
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
    wallpaper.Monitors = request.Monitors;
    wallpaper.BestWidth = request.BestWidth;
    wallpaper.BestHeight = request.BestHeight;
    // The picture is made ready before anything is written: it is what fails most often.
    WallpaperResult result = PrepareWallpaper(wallpaper, bitmap, jpeg);

    ChangeJournal journal(registry);
    for (const QString &made : result.Made)
        journal.Created(made);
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

    // The log-in entry first: a Run value that starts nothing at log-in would be a failure
    // that looks like success.
    const QString entry = SystemAutostart().EntryPath(CompanionValueName);
    if (!entry.isEmpty())
        journal.KeepFile(entry);
    SystemAutostart().Add(CompanionValueName, CompanionProgramPath(request.ProgramDir),
                          {CompanionLogInOption});
    journal.KeepValue(RootKey::LocalMachine, RunKey, CompanionValueName);
    RegisterCompanion(registry, request.ProgramDir);

    // The first line is shown now; the next log-in starts from the second.
    WriteRotation(registry, journal, 1, request.Screen);
    WriteWallpaper(result, request.StateFile, registry, journal);
    journal.Commit();

    result.DesktopMessage = ShowThenRemoveEarlier(result, request.WindowsDir);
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
    for (const QString &recorded : RecordedBitmaps(ReadStateLines(stateFile)))
        if (IsOwnBitmap(recorded, windowsDir))
            DeleteFileAt(recorded);
    RemoveOwnBitmapsExcept(windowsDir, {});
    QDir().rmdir(OwnBitmapFolder(windowsDir));
    DeleteFileAt(stateFile);
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.DeleteValue(CompanionValueName);
    registry.CloseKey();
    SystemAutostart().Remove(CompanionValueName);
    registry.SetRootKey(RootKey::CurrentUser);
    registry.DeleteKey(VendorKey);
}
