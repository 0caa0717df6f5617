#pragma once

#include "activation/WallpaperChange.h"
#include "list/PictureList.h"

#include <QString>

#include <optional>
#include <vector>

class BitmapPicture;
class DesktopSession;
class JpegPicture;
class Registry;

struct EnableRequest {
    // The folders, the screen and the working area the first wallpaper is made with; the
    // picture is the first of the drawn order, the area's kind follows BestIsScreen.
    WallpaperRequest Wallpaper;
    QString ProgramDir;
    bool BestIsScreen = false; // "Scan": each monitor's own size, the numbers unused
    quint32 Seed = 0;
    QString ListName; // the list's name, for the hint on "Выключить"
};

// The whole enable: the working area, the exported list in a random order, the log-in
// registration, a fresh rotation, and the first picture of the order as the wallpaper,
// shown by the session's back end. Waits for a companion run at work as long as the
// session says. The pictures are loaded into `bitmap` and `jpeg` (pass copies). Nothing
// for an empty list. On an error everything is as it was before, and the error is thrown.
std::optional<WallpaperResult> EnableActivation(const std::vector<PictureEntry> &entries,
                                                const EnableRequest &request,
                                                DesktopSession &session, Registry &registry,
                                                BitmapPicture &bitmap, JpegPicture &jpeg);
