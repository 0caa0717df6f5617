#include "activation/Enabling.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationLock.h"
#include "activation/ActivationValues.h"
#include "activation/ChangeJournal.h"
#include "activation/EnabledList.h"
#include "activation/ExportedList.h"
#include "activation/OwnBitmaps.h"
#include "activation/Shuffle.h"
#include "desktop/DesktopSession.h"
#include "platform/Autostart.h"
#include "platform/Registry.h"

namespace {
// The first picture of the order, with the working area as enabling stores it: a "Scan"
// area is stored as the primary monitor's size now, which is what readers that know no
// kind take for each monitor's own size; the kind says so to the others.
WallpaperRequest FirstWallpaper(const PictureEntry &first, const EnableRequest &request) {
    WallpaperRequest wallpaper = request.Wallpaper;
    wallpaper.Picture = first.Path;
    wallpaper.Attribute = first.Attribute;
    const QSize primary =
        wallpaper.Monitors.empty() ? wallpaper.Screen : wallpaper.Monitors.front().Geometry.size();
    if (request.BestIsScreen) {
        wallpaper.BestWidth = primary.width();
        wallpaper.BestHeight = primary.height();
    }
    wallpaper.BestArea = request.BestIsScreen ? AreaKind::EachScreen : AreaKind::Fixed;
    return wallpaper;
}

// What a disable kept on screen is still shown until the desktop takes the new one.
void KeepShownSinceDisabling(WallpaperResult &result, Registry &registry,
                             const QString &windowsDir) {
    const QString shownBefore = StoredWallpaper(registry);
    if (IsOwnBitmap(shownBefore, windowsDir) && !NamesFile(result.Earlier.Made, shownBefore)) {
        result.Earlier.Made << shownBefore;
        result.Earlier.Shown << shownBefore;
        result.StateLines = StateFileLines(result.Made, result.Earlier.Shown);
    }
}

void StoreWorkingArea(ChangeJournal &journal, Registry &registry, const WallpaperRequest &wallpaper,
                      const QString &listName) {
    journal.KeepKey(RootKey::LocalMachine, VendorKey);
    journal.KeepKey(RootKey::LocalMachine, ProgramKey);
    for (const QString &name :
         {QStringLiteral("BestWidth"), QStringLiteral("BestHeight"), AreaKindValue})
        journal.KeepValue(RootKey::LocalMachine, ProgramKey, name);
    WriteWorkingArea(registry, wallpaper.BestWidth, wallpaper.BestHeight, wallpaper.BestArea);
    journal.KeepValue(RootKey::LocalMachine, ProgramKey, EnabledListValue);
    RecordEnabledList(registry, listName);
}

void StoreExportedList(ChangeJournal &journal, const std::vector<PictureEntry> &entries,
                       const std::vector<int> &order, const QString &windowsDir) {
    const QString exportPath = ExportListPath(windowsDir);
    journal.KeepFile(exportPath);
    SaveExportedList(entries, order, exportPath);
}

// The log-in entry first: a Run value that starts nothing at log-in would be a failure
// that looks like success.
void RegisterLogInStart(ChangeJournal &journal, Registry &registry, const QString &programDir) {
    const QString entry = SystemAutostart().EntryPath(CompanionValueName);
    if (!entry.isEmpty())
        journal.KeepFile(entry);
    SystemAutostart().Add(CompanionValueName, CompanionProgramPath(programDir),
                          {CompanionLogInOption});
    journal.KeepValue(RootKey::LocalMachine, RunKey, CompanionValueName);
    RegisterCompanion(registry, programDir);
}

// Everything enabling stores, or (on an error) nothing of it.
void StoreEnabling(const std::vector<PictureEntry> &entries, const std::vector<int> &order,
                   const EnableRequest &request, const WallpaperRequest &wallpaper,
                   const WallpaperResult &result, Registry &registry) {
    ChangeJournal journal(registry);
    for (const QString &made : result.Made)
        journal.Created(made);
    StoreWorkingArea(journal, registry, wallpaper, request.ListName);
    StoreExportedList(journal, entries, order, wallpaper.WindowsDir);
    RegisterLogInStart(journal, registry, request.ProgramDir);
    // The first line is shown now; the next log-in starts from the second.
    WriteRotation(registry, journal, 1, wallpaper.Screen);
    WriteWallpaper(result, wallpaper.StateFile, registry, journal);
    journal.Commit();
}
} // namespace

std::optional<WallpaperResult> EnableActivation(const std::vector<PictureEntry> &entries,
                                                const EnableRequest &request,
                                                DesktopSession &session, Registry &registry,
                                                BitmapPicture &bitmap, JpegPicture &jpeg) {
    if (entries.empty())
        return std::nullopt;
    // Asked once, before the lock: a back end that waits for its shell holds up no one.
    Desktop &desktop = session.BackEnd();
    const QString &windowsDir = request.Wallpaper.WindowsDir;
    // A companion run still at work finishes first; nothing is done without the lock.
    ActivationLock lock(windowsDir);
    AcquireOrRefuse(lock, windowsDir, session.LockWaitMs());
    RemoveCrashLeftovers(windowsDir);

    const std::vector<int> order = DrawOrder(int(entries.size()), request.Seed);
    const WallpaperRequest wallpaper = FirstWallpaper(entries[size_t(order.front())], request);
    // The picture is made ready before anything is written: it is what fails most often.
    WallpaperResult result = PrepareWallpaper(wallpaper, desktop, bitmap, jpeg);
    NoteEarlierWallpaper(result, wallpaper.StateFile);
    KeepShownSinceDisabling(result, registry, windowsDir);
    StoreEnabling(entries, order, request, wallpaper, result, registry);

    result.DesktopMessage = ShowThenRemoveEarlier(result, desktop, windowsDir);
    // Once the desktop shows the new wallpaper, every earlier bitmap goes, those a disable
    // kept on screen included; a refusal is not remembered by the next enable.
    if (result.DesktopMessage.isEmpty())
        RemoveOwnBitmapsExcept(windowsDir, result.Made + QStringList{result.Wallpaper});
    else
        session.ChooseAgainOnNextUse();
    return result;
}
