#include "activation/ActivationCommands.h"

#include "activation/ActivationFiles.h"
#include "activation/ActivationLog.h"
#include "activation/Disabling.h"
#include "activation/EnabledList.h"
#include "activation/Enabling.h"
#include "activation/Shuffle.h"
#include "desktop/DesktopSession.h"
#include "imaging/Pictures.h"
#include "list/PictureList.h"
#include "platform/Errors.h"
#include "platform/ProgramFolders.h"
#include "platform/WorkOnCopies.h"

#include <QApplication>
#include <QToolButton>

namespace {
// Shown while a command runs, which includes waiting for a companion run at work.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

EnableRequest EnableRequestOf(const ActivationContext &context) {
    EnableRequest request;
    request.ProgramDir = context.Folders.Executables;
    request.Wallpaper.WindowsDir = context.WindowsDir;
    request.Wallpaper.StateFile = context.StateFile;
    request.Wallpaper.Screen = context.Session.ScreenSize();
    request.Wallpaper.Monitors = context.Session.Monitors();
    request.Wallpaper.BestWidth = context.BestWidth;
    request.Wallpaper.BestHeight = context.BestHeight;
    request.BestIsScreen = context.BestIsScreen;
    request.Seed = ShuffleSeed();
    // Beside the working area, so that a later start can say which list is rotating.
    request.ListName = ListNameOfCaption(context.Caption);
    return request;
}
} // namespace

void EnableRotation(const ActivationContext &context) {
    const EnableRequest request = EnableRequestOf(context);
    const std::vector<PictureEntry> &entries = context.Pictures.AllEntries();
    // Loaded into copies: a failed enable leaves the preview's pictures as they were.
    std::optional<WallpaperResult> result;
    {
        const WaitCursor wait;
        result = WorkOnCopies(
            [&](BitmapPicture &bitmap, JpegPicture &jpeg) {
                return EnableActivation(entries, request, context.Session, context.Store, bitmap,
                                        jpeg);
            },
            context.Bitmap, context.Jpeg);
    }
    if (!result)
        return;
    if (result->DrawRect)
        context.DrawRect = result->DrawRect->ToQRect();
    context.StateLines = result->StateLines;

    context.DisableButton.setEnabled(true);
    context.EnableButton.setEnabled(false);
    context.DisableButton.setToolTip(RotationHint(int(entries.size()), request.ListName));
    // Everything is stored; the user still learns why the screen did not change.
    if (!result->DesktopMessage.isEmpty())
        ShowErrorBox(DesktopRefusalText(result->DesktopMessage));
    // Shown, with a remark (not kept past this session): the log has it, as before.
    if (!result->DesktopNote.isEmpty())
        qCWarning(lcActivation).noquote() << result->DesktopNote;
}

void ShowEnabledList(const ActivationContext &context) {
    context.DisableButton.setToolTip(
        RotationHint(CountExportedPictures(ExportListPath(context.WindowsDir)),
                     RecordedEnabledList(context.Store)));
}

void DisableRotation(const ActivationContext &context) {
    {
        const WaitCursor wait;
        RemoveActivation(context.Store, context.WindowsDir, context.StateFile,
                         context.Session.LockWaitMs());
    }
    context.DisableButton.setToolTip(QString());
    context.DisableButton.setEnabled(false);
    context.EnableButton.setEnabled(true);
}
