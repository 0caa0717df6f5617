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
#include "platform/FileLock.h"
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

AreaKind AreaKindOfValue(const QString &value) {
    if (value == QLatin1String("1"))
        return AreaKind::EachScreen;
    if (value == QLatin1String("0"))
        return AreaKind::Fixed;
    return AreaKind::Unmarked;
}

void WriteWorkingArea(Registry &registry, int bestWidth, int bestHeight, AreaKind kind) {
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(QStringLiteral("BestWidth"), QString::number(bestWidth));
    registry.WriteString(QStringLiteral("BestHeight"), QString::number(bestHeight));
    if (kind != AreaKind::Unmarked)
        registry.WriteString(AreaKindValue, kind == AreaKind::EachScreen ? QStringLiteral("1")
                                                                         : QStringLiteral("0"));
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
    if (path.isEmpty() || windowsDir.isEmpty() || PictureKindOfPath(path) != PictureKind::Bitmap)
        return false;
    const QFileInfo folder(OwnBitmapFolder(windowsDir));
    const QFileInfo file(path);
    if (folder.isSymLink() || !folder.isDir() || file.isSymLink() || !file.isFile())
        return false;
    // The folder part is resolved, so ".." never leads outside; the folder itself is no link.
    return SamePath(Canonical(file.absolutePath()), Canonical(folder.filePath()));
}

void RemoveOwnBitmap(const QString &path, const QString &windowsDir) {
    if (IsOwnBitmap(path, windowsDir) && !QFile::remove(path))
        qCWarning(lcActivation).noquote()
            << "old wallpaper bitmap not removed:" << QDir::toNativeSeparators(path);
}

namespace {
// The program's own files in its folder, or none when the folder is a link.
QFileInfoList OwnFolderFiles(const QString &windowsDir, const QStringList &patterns) {
    const QFileInfo info(OwnBitmapFolder(windowsDir));
    if (windowsDir.isEmpty() || info.isSymLink() || !info.isDir())
        return {};
    return QDir(info.filePath()).entryInfoList(patterns, QDir::Files | QDir::Hidden | QDir::System);
}

bool AnyOf(const QStringList &paths, const QString &path) {
    const QString canonical = Canonical(path);
    return std::any_of(paths.begin(), paths.end(),
                       [&](const QString &p) { return SamePath(Canonical(p), canonical); });
}
} // namespace

void RemoveOwnBitmapsExcept(const QString &windowsDir, const QStringList &keep) {
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral("*.bmp")}))
        if (!AnyOf(keep, file.filePath()))
            RemoveOwnBitmap(file.filePath(), windowsDir);
}

void RemoveCrashLeftovers(const QString &windowsDir) {
    // The writer of a temporary holds a lock on it; under the run lock none is at work.
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral(".*.pictora-tmp-*")}))
        RemoveAbandonedFile(file.filePath(), 0, false);
    // A name is reserved empty and written at once: an empty one outlived its run.
    for (const QFileInfo &file : OwnFolderFiles(windowsDir, {QStringLiteral("*.bmp")}))
        if (!file.isSymLink() && file.size() == 0)
            RemoveAbandonedFile(file.filePath(), 0, true);
}

EarlierWallpaper ReadEarlierWallpaper(const QString &stateFile) {
    const QStringList lines = ReadStateLines(stateFile);
    EarlierWallpaper earlier;
    earlier.Shown = ShownBitmaps(lines);
    earlier.Made = RecordedBitmaps(lines);
    for (const QString &shown : earlier.Shown)
        if (!earlier.Made.contains(shown))
            earlier.Made << shown;
    return earlier;
}

void NoteEarlierWallpaper(WallpaperResult &wallpaper, const QString &stateFile) {
    wallpaper.StateFile = stateFile;
    wallpaper.Earlier = ReadEarlierWallpaper(stateFile);
    wallpaper.StateLines = StateFileLines(wallpaper.Made, wallpaper.Earlier.Shown);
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
// The file the desktop's "Wallpaper" value names, or empty.
QString StoredWallpaper(Registry &registry) {
    registry.SetRootKey(RootKey::CurrentUser);
    QString wallpaper;
    if (registry.OpenKey(DesktopKey, false))
        wallpaper = registry.ReadString(QStringLiteral("Wallpaper"));
    registry.CloseKey();
    return wallpaper;
}

std::vector<Monitor> RequestedMonitors(const WallpaperRequest &request) {
    if (!request.Monitors.empty())
        return request.Monitors;
    return {Monitor{QString(), QRect(QPoint(0, 0), request.Screen), true}};
}

// The largest monitor in each direction: a picture the desktop stretches over every
// monitor need not be larger than this.
QSize LargestMonitor(const std::vector<Monitor> &monitors) {
    QSize largest(0, 0);
    for (const Monitor &monitor : monitors)
        largest = largest.expandedTo(monitor.Geometry.size());
    return largest;
}

// Draws the bitmaps the plan makes, in the plan's order, and saves each under a fresh
// name as soon as it is drawn, so that no more than one is in memory besides the
// picture. A failed save leaves none of them behind.
// When `drawn` is given (a desktop that draws the wallpaper itself), each bitmap's pixels
// are kept there by its path instead, all of them until the desktop has them.
QStringList MakePlannedBitmaps(const WallpaperPlan &plan, const std::vector<Monitor> &monitors,
                               const BitmapPicture &picture, const QString &windowsDir,
                               QHash<QString, QImage> *drawn) {
    QStringList saved;
    const auto save = [&](const BitmapPicture &bitmap) {
        saved << NewBitmapPath(plan.Picture, windowsDir);
        bitmap.SaveToFile(saved.last());
        if (drawn)
            drawn->insert(saved.last(), bitmap.Image());
    };
    try {
        if (plan.Use == PictureUse::Convert && plan.Fit == WallpaperFit::Stretch) {
            // The desktop stretches it over each monitor: a decode that still covers the
            // largest one shows the same, for a fraction of the memory and time.
            BitmapPicture reduced;
            reduced.SetImage(picture.ImageAtLeast(LargestMonitor(monitors)));
            picture.ForgetDecoded();
            save(reduced);
        } else if (plan.Use == PictureUse::Convert) {
            save(picture);
        } else if (plan.Use == PictureUse::Compose && plan.Spanned) {
            save(ComposeSpannedBestView(picture, plan.Monitors, plan.Area).Bitmap);
        } else if (plan.Use == PictureUse::Compose) {
            ComposeBestViewsEach(picture, plan.Monitors, plan.Area,
                                 [&](MonitorBestView &&view) { save(view.Bitmap); });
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
    input.BestArea = request.BestArea;
    WallpaperPlan plan = PlanWallpaper(input);

    // The desktop is never pointed at a file that is not there.
    if (p.isEmpty() || !QFileInfo(p).isFile())
        throw EFOpenError(p);

    const PictureKind kind = PictureKindOfPath(p);
    // Only a bitmap or a JPEG becomes the wallpaper; a desktop shown any other file
    // shows nothing, or a picture of its own choosing.
    if (kind == PictureKind::Other)
        throw EInvalidGraphic();
    WallpaperResult result;
    QHash<QString, QImage> drawn;
    if (plan.Use == PictureUse::AsIs) {
        // Shown as it is, but a bitmap only when it is one at all.
        ReadBmpSize(p);
    } else {
        LoadPictureByKind(kind, OtherKind::ReadAsJpeg, p, bitmap, jpeg);
        // A JPEG cut short would become a wallpaper grey below the cut.
        bitmap.RequireCompleteData();
        if (plan.Use == PictureUse::Compose) {
            // A picture or working area without width or height has no fit: it stays black.
            const QSize primary = plan.Monitors.front().Geometry.size();
            const QSize area = plan.Area.value_or(primary);
            result.DrawRect = BestViewRect(primary.width(), primary.height(), area.width(),
                                           area.height(), bitmap.Width(), bitmap.Height());
        }
        // A desktop that draws the wallpaper itself gets the pixels just written with them.
        plan.Bitmaps = MakePlannedBitmaps(plan, input.Monitors, bitmap, request.WindowsDir,
                                          CurrentDesktop().DrawsWallpaper() ? &drawn : nullptr);
    }
    result.Wallpaper = WallpaperValue(plan);
    result.Tile = plan.Tile;
    result.Style = plan.Style;
    result.StateLines = PlannedStateLines(plan);
    result.Made = plan.Bitmaps;
    result.Fit = plan.Fit;
    result.Spec = PlannedSpec(plan);
    if (!request.WindowsDir.isEmpty())
        result.Spec.BitmapFolder = OwnBitmapFolder(request.WindowsDir);
    result.Spec.Drawn = std::move(drawn);
    return result;
}

void WriteWallpaper(const WallpaperResult &wallpaper, const QString &stateFile, Registry &registry,
                    ChangeJournal &journal) {
    journal.KeepFile(stateFile, MaxStateFileBytes);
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

QString ShowThenRemoveEarlier(WallpaperResult &wallpaper, const QString &windowsDir) {
    const DesktopOutcome outcome = CurrentDesktop().Apply(wallpaper.Spec);
    // What the desktop drew for itself is the wallpaper's too, kept and removed with it.
    if (outcome.Applied)
        for (const QString &made : outcome.Made)
            if (IsOwnBitmap(made, windowsDir))
                wallpaper.Made << made;
    // The new wallpaper itself is kept too: a picture shown as it is may be an earlier one.
    const QStringList current = wallpaper.Made + QStringList{wallpaper.Wallpaper};
    if (!outcome.Applied) {
        // The one still on screen and the new one stay; one that never showed goes.
        for (const QString &earlier : wallpaper.Earlier.Made)
            if (!AnyOf(wallpaper.Earlier.Shown, earlier) && !AnyOf(current, earlier))
                RemoveOwnBitmap(earlier, windowsDir);
        return outcome.Message.isEmpty() ? QStringLiteral("The desktop did not take the wallpaper.")
                                         : outcome.Message;
    }
    for (const QString &earlier : wallpaper.Earlier.Made)
        if (!AnyOf(current, earlier))
            RemoveOwnBitmap(earlier, windowsDir);
    // The state file names the new bitmaps alone from now on.
    if (!wallpaper.StateFile.isEmpty() && wallpaper.StateLines != StateFileLines(wallpaper.Made)) {
        try {
            SaveLines(wallpaper.StateFile, StateFileLines(wallpaper.Made));
        } catch (const PlatformError &error) {
            qCWarning(lcActivation).noquote() << error.message();
        }
    }
    return QString();
}

QString DesktopRefusalText(const QString &detail) {
    return QStringLiteral(
               "Рабочий стол не принял новую картинку: на экране остались прежние обои, "
               "ничего не потеряно. Список включён, и картинки будут сменяться при каждом "
               "входе в систему. Чтобы сменить обои сейчас, устраните причину, указанную "
               "ниже, и запустите pict4 или войдите в систему заново.\n\nПричина: %1")
        .arg(detail);
}

WallpaperResult SetWallpaper(const WallpaperRequest &request, Registry &registry,
                             BitmapPicture &bitmap, JpegPicture &jpeg) {
    WallpaperResult result = PrepareWallpaper(request, bitmap, jpeg);
    NoteEarlierWallpaper(result, request.StateFile);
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
    // A companion run still at work finishes first; nothing is done without the lock.
    ActivationLock lock(request.WindowsDir);
    // Without a Windows folder there is nothing to share, and nothing is written there.
    if (!request.WindowsDir.isEmpty() &&
        !lock.Acquire(request.LockWaitMs > 0 ? request.LockWaitMs : CommandLockWait()))
        throw PlatformError(LockRefusalText(lock.Problem()));
    RemoveCrashLeftovers(request.WindowsDir);

    const std::vector<int> order = DrawOrder(int(entries.size()), request.Seed);
    const PictureEntry &first = entries[size_t(order.front())];
    WallpaperRequest wallpaper;
    wallpaper.Picture = first.Path;
    wallpaper.Attribute = first.Attribute;
    wallpaper.WindowsDir = request.WindowsDir;
    wallpaper.StateFile = request.StateFile;
    wallpaper.Screen = request.Screen;
    wallpaper.Monitors = request.Monitors;
    // A "Scan" area is stored as the primary monitor's size now, which is what readers
    // that know no kind take for each monitor's own size; the kind says so to the others.
    const QSize primary =
        request.Monitors.empty() ? request.Screen : request.Monitors.front().Geometry.size();
    wallpaper.BestWidth = request.BestIsScreen ? primary.width() : request.BestWidth;
    wallpaper.BestHeight = request.BestIsScreen ? primary.height() : request.BestHeight;
    wallpaper.BestArea = request.BestIsScreen ? AreaKind::EachScreen : AreaKind::Fixed;
    // The picture is made ready before anything is written: it is what fails most often.
    WallpaperResult result = PrepareWallpaper(wallpaper, bitmap, jpeg);
    NoteEarlierWallpaper(result, request.StateFile);
    // What a disable kept on screen is still shown until the desktop takes the new one.
    const QString shownBefore = StoredWallpaper(registry);
    if (IsOwnBitmap(shownBefore, request.WindowsDir) && !AnyOf(result.Earlier.Made, shownBefore)) {
        result.Earlier.Made << shownBefore;
        result.Earlier.Shown << shownBefore;
        result.StateLines = StateFileLines(result.Made, result.Earlier.Shown);
    }

    ChangeJournal journal(registry);
    for (const QString &made : result.Made)
        journal.Created(made);
    journal.KeepKey(RootKey::LocalMachine, VendorKey);
    journal.KeepKey(RootKey::LocalMachine, ProgramKey);
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, QStringLiteral("BestWidth"));
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, QStringLiteral("BestHeight"));
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, AreaKindValue);
    WriteWorkingArea(registry, wallpaper.BestWidth, wallpaper.BestHeight, wallpaper.BestArea);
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
    // Once the desktop shows the new wallpaper, every earlier bitmap goes, those a disable
    // kept on screen included.
    if (result.DesktopMessage.isEmpty())
        RemoveOwnBitmapsExcept(request.WindowsDir, result.Made + QStringList{result.Wallpaper});
    return result;
}

QString LockRefusalText(const QString &problem) {
    if (problem.isEmpty())
        return QStringLiteral("Обои сейчас меняет программа pict4, и она ещё не закончила. "
                              "Ничего не изменено; повторите команду чуть позже.");
    return QStringLiteral("Не удалось взять блокировку смены обоев, ничего не изменено: %1")
        .arg(problem);
}

void RemoveActivation(Registry &registry, const QString &windowsDir, const QString &stateFile,
                      int lockWaitMs) {
    // A companion run in progress finishes before anything is removed, and none starts
    // until all is gone, so nothing re-enables after a disable. Nothing is done unlocked.
    ActivationLock lock(windowsDir);
    if (!windowsDir.isEmpty() && !lock.Acquire(lockWaitMs > 0 ? lockWaitMs : CommandLockWait()))
        throw PlatformError(LockRefusalText(lock.Problem()));
    RemoveCrashLeftovers(windowsDir);

    // The desktop's setting keeps naming the bitmap it shows: that one stays, until the
    // next enable replaces it. So does the one "Wallpaper" names.
    const EarlierWallpaper earlier = ReadEarlierWallpaper(stateFile);
    QStringList keep = earlier.Shown;
    const QString stored = StoredWallpaper(registry);
    if (!stored.isEmpty())
        keep << stored;

    registry.SetRootKey(RootKey::LocalMachine);
    registry.DeleteKey(VendorKey);
    DeleteFileAt(ExportListPath(windowsDir));
    // A state file removed by hand must not leave the log-in registration behind with no
    // way to remove it: skip what it would have named and finish the rest. Only the
    // program's own bitmaps are ever deleted, whatever the state file names.
    for (const QString &recorded : earlier.Made)
        if (!AnyOf(keep, recorded))
            RemoveOwnBitmap(recorded, windowsDir);
    RemoveOwnBitmapsExcept(windowsDir, keep);
    QDir().rmdir(OwnBitmapFolder(windowsDir)); // only when nothing is left in it
    DeleteFileAt(stateFile);
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.DeleteValue(CompanionValueName);
    registry.CloseKey();
    SystemAutostart().Remove(CompanionValueName);
    registry.SetRootKey(RootKey::CurrentUser);
    registry.DeleteKey(VendorKey);
}

bool AnyActivationLeft(Registry &registry, const QString &stateFile) {
    if (QFileInfo::exists(stateFile))
        return true;
    const QString entry = SystemAutostart().EntryPath(CompanionValueName);
    if (!entry.isEmpty() && QFileInfo::exists(entry))
        return true;
    registry.SetRootKey(RootKey::LocalMachine);
    bool left =
        registry.OpenKey(RunKey, false) && registry.ReadValue(CompanionValueName).has_value();
    registry.CloseKey();
    registry.SetRootKey(RootKey::CurrentUser);
    left = left || registry.OpenKey(ProgramKey, false);
    registry.CloseKey();
    return left;
}
