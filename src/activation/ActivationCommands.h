#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

class BitmapPicture;
class DesktopSession;
class JpegPicture;
class PictureList;
class QToolButton;
class Registry;
struct ProgramFolders;

// What "Включить" and "Выключить" work with: the registry and the folders, the picture
// list, the working area as the options give it, the work pictures (loaded into copies),
// the desktop session, and what the window shows of the outcome: the two buttons, the
// best-view rectangle and the state file's lines it keeps, and its caption (which names
// the list).
struct ActivationContext {
    Registry &Store;
    const ProgramFolders &Folders;
    QString WindowsDir;
    QString StateFile;
    const PictureList &Pictures;
    int BestWidth = 0;
    int BestHeight = 0;
    bool BestIsScreen = false;
    BitmapPicture &Bitmap;
    JpegPicture &Jpeg;
    DesktopSession &Session;
    QToolButton &EnableButton;
    QToolButton &DisableButton;
    QRect &DrawRect;
    QStringList &StateLines;
    QString Caption;
};

// "Включить": enables the list's rotation with its first picture shown now; the error box
// tells when the desktop did not take it, though everything is stored.
void EnableRotation(const ActivationContext &context);
// "Выключить": removes everything enabling made.
void DisableRotation(const ActivationContext &context);
// Tells on "Выключить" what is rotating, after a start while enabled.
void ShowEnabledList(const ActivationContext &context);
