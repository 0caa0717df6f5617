#pragma once

#include <QString>

#include <optional>

class BitmapPicture;
class DesktopSession;
class ImageBox;
class JpegPicture;
class PictureList;
class PreviewPrefetch;
class QLabel;
class TForm2;

// What the viewing commands work on: the main window's preview box and its information
// line, the prefetching, the work pictures every picture is loaded into, the folder of the
// supplied backgrounds, the name of the file the preview shows (empty when none), the
// full-size viewer, and the desktop session (the screen's size, the desktop's colour).
struct ViewingContext {
    ImageBox &Preview;
    QLabel &Information;
    PreviewPrefetch &Prefetch;
    BitmapPicture &Bitmap;
    JpegPicture &Jpeg;
    const QString &ProgramDir;
    QString &PreviewedFile;
    TForm2 &Viewer;
    const DesktopSession &Session;
};

// The best view's working area as the options give it: these numbers, or each screen's
// own size ("Scan").
struct BestViewArea {
    int Width = 0;
    int Height = 0;
    bool IsScreen = false;
};

// Previews the file browser's file at `path`: a picture with its dimensions and size, any
// other file as "no picture". On an error the preview stays as it was.
void PreviewFile(const ViewingContext &context, const QString &path);
// Previews the picture-list entry at `row`, measuring an entry added without its size.
void PreviewEntry(const ViewingContext &context, PictureList &pictures, std::optional<int> row);
// The preview stops showing a file that was just removed.
void ForgetRemovedFile(const ViewingContext &context, const QString &path);
// Shows the picture on show in the preview fitted to the screen, in the viewer.
void ViewPreviewedPicture(const ViewingContext &context);
// Shows in the viewer the screen as the desktop would show the entry at `row` with its
// placement.
void Demonstrate(const ViewingContext &context, const PictureList &pictures, std::optional<int> row,
                 BestViewArea area);
