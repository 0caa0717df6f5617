/*
 * Writes and reads the registry values that enabling leaves for the companion program. These are
 * the working-area size, the Run entry, and the per-user rotation position and screen size; the
 * desktop's stored wallpaper is also read. Every function that opens a key sets its root first and
 * closes the key before returning, so the shared Registry carries no open key between calls.
 * WriteRotation records the earlier state in a ChangeJournal before writing, so a failed command
 * can restore it.
 */
#include "activation/ActivationValues.h"

#include "activation/ActivationFiles.h"
#include "activation/ChangeJournal.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

// The executable suffix is added only on Windows.
QString CompanionProgramPath(const QString &programDir) {
#ifdef Q_OS_WIN
    return ProgramFile(programDir, QStringLiteral("pict4.exe"));
#else
    return ProgramFile(programDir, QStringLiteral("pict4"));
#endif
}

AreaKind AreaKindOfValue(const QString &value) {
    // Only the exact texts "1" and "0" count. An empty string from a missing value, or anything
    // else such as " 1", gives Unmarked.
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
    // Unmarked writes nothing, so a kind left by an earlier enable stays as it was.
    if (kind != AreaKind::Unmarked)
        registry.WriteString(AreaKindValue, kind == AreaKind::EachScreen ? QStringLiteral("1")
                                                                         : QStringLiteral("0"));
    registry.CloseKey();
}

void RegisterCompanion(Registry &registry, const QString &programDir) {
    registry.SetRootKey(RootKey::LocalMachine);
    registry.OpenKey(RunKey, false);
    registry.WriteString(CompanionValueName, CompanionProgramPath(programDir));
    registry.CloseKey();
}

namespace {
void WriteUserValues(Registry &registry, qint64 position, QSize screen) {
    registry.SetRootKey(RootKey::CurrentUser);
    registry.OpenKey(ProgramKey, true);
    registry.WriteString(PositionValue, QString::number(position));
    // An invalid size, such as a default QSize, leaves the stored width and height untouched. The
    // position is written every time.
    if (screen.isValid()) {
        registry.WriteString(ScreenWidthValue, QString::number(screen.width()));
        registry.WriteString(ScreenHeightValue, QString::number(screen.height()));
    }
    registry.CloseKey();
}
} // namespace

void WriteRotation(Registry &registry, ChangeJournal &journal, qint64 position, QSize screen) {
    // The keys are recorded before WriteUserValues creates them, so their absence is seen and
    // rollback can remove them.
    journal.KeepKey(RootKey::CurrentUser, VendorKey);
    journal.KeepKey(RootKey::CurrentUser, ProgramKey);
    // All three values are recorded even when the screen size is not written; a rollback step
    // skips any value found unchanged.
    for (const QString &name : {PositionValue, ScreenWidthValue, ScreenHeightValue})
        journal.KeepValue(RootKey::CurrentUser, ProgramKey, name);
    WriteUserValues(registry, position, screen);
}

QString StoredWallpaper(Registry &registry) {
    registry.SetRootKey(RootKey::CurrentUser);
    QString wallpaper;
    // When the desktop key cannot be opened, the result stays empty; CloseKey still runs.
    if (registry.OpenKey(DesktopKey, false))
        wallpaper = registry.ReadString(QStringLiteral("Wallpaper"));
    registry.CloseKey();
    return wallpaper;
}
