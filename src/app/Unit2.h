#pragma once

#include "imaging/Pictures.h"
#include "list/PictureList.h"
#include "platform/ProgramFolders.h"
#include "platform/Registry.h"
#include "widgets/Dialogs.h"

#include <QRect>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeView;
class DesktopSession;
class DriveComboBox;
class DirectoryListBox;
class FileListBox;
class ImageBox;
class PreviewPrefetch;
class SpeedButton;

inline const QString ProgramTitle = QStringLiteral("Pictora v4.5");
inline const QString UntitledListCaption = QStringLiteral("Pictora v4.5 :: Без названия.iml");

// The main window: file browser, preview, picture list and the commands on it. Handlers
// of each subsystem are defined in that subsystem's folder.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The session is the program's, handed down from main; it outlives the window.
    explicit TForm1(DesktopSession &session);
    ~TForm1() override;

    // Components
    QToolBar *ToolBar1 = nullptr;
    QToolButton *sp1 = nullptr;
    QToolButton *sp2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    DriveComboBox *drive1 = nullptr;
    DirectoryListBox *dir1 = nullptr;
    FileListBox *file1 = nullptr;
    ImageBox *image1 = nullptr;
    QLabel *Label2 = nullptr;
    QFrame *Bevel9 = nullptr;
    QTreeView *List1 = nullptr;
    QLabel *Label1 = nullptr;
    SpeedButton *Center = nullptr;
    SpeedButton *Tile = nullptr;
    SpeedButton *Stretch = nullptr;
    SpeedButton *Best = nullptr;
    SpeedButton *LoadButton = nullptr;
    SpeedButton *SaveButton = nullptr;
    SpeedButton *CleanButton = nullptr;
    SpeedButton *sp4 = nullptr;
    SpeedButton *SpeedButton1 = nullptr;
    QMenu *Menu1 = nullptr;
    QAction *Bitmap1 = nullptr;
    QAction *Jpeg1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N5 = nullptr;
    QAction *N6 = nullptr;
    FileDialogRequest load;
    FileDialogRequest save;

    // Shared state
    DesktopSession &Session;         // the desktop: its back end, its screen, the lock wait
    PictureList *Pictures = nullptr; // the picture list: rows with their paths
    BitmapPicture WorkBitmap;
    JpegPicture WorkJpeg;
    QStringList FileLines;
    ::Registry Registry;
    QRect DrawRect;
    int BatchIndex = 0;
    QString ProgramDir;     // where the supplied files are read
    ProgramFolders Folders; // and where the program writes, see ProgramFolders.h
    QString WindowsDir;
    QString PreviewedFile; // the file the preview shows, empty when it shows none
    // Option values kept for the main window; the options dialog reads and writes them.
    int BestWidth = 0;
    int BestHeight = 0;
    // The working area is each screen's own size ("Scan"); BestWidth and BestHeight are
    // then only what the screen measured when the options were read.
    bool BestIsScreen = false;
    int ResolutionWidth = 0;
    int ResolutionHeight = 0;
    QString BgPicture;
    // Decodes ahead what the preview and the viewer will most likely show next.
    PreviewPrefetch *Prefetch = nullptr;

    // Selection of the picture list
    std::vector<int> SelectedEntries() const;
    std::vector<bool> SelectedEntryFlags() const;
    std::optional<int> FirstSelectedEntry() const;

    // The state file of the enabled wallpaper, under the Windows directory.
    QString StateFilePath() const;

    // Handlers: application shell
    void FormCreate();
    void ToolButton3Click();
    void ToolButton4Click();
    void List1Change();
    // viewing
    void file1Click();
    void List1DblClick();
    void image1Click();
    void sp4Click();
    // The preview stops showing a file that was just removed.
    void PreviewFileRemoved(const QString &path);
    // adding
    void file1DblClick();
    void N2Click();
    void N3Click();
    // Adds the given picture files as "Добавить выбранные" adds the selected ones.
    void AddFiles(const QStringList &paths);
    // Files dropped from a file manager: onto the picture list they are added, onto the
    // file list their folder is opened.
    void PicturesDropped(const QList<QUrl> &urls);
    void FilesDropped(const QList<QUrl> &urls);
    // placement and selection
    void List1Click();
    void CenterClick();
    void TileClick();
    void StretchClick();
    void BestClick();
    void N5Click();
    void CleanButtonClick();
    // folder change, repeated entries, list files
    void N6Click();
    void SpeedButton1Click();
    void LoadButtonClick();
    void SaveButtonClick();
    // activation
    void sp1Click();
    void sp2Click();
    // Tells on "Выключить" what is rotating, after a start while enabled.
    void ShowEnabledList();
    // file tools
    void Bitmap1Click();
    void Jpeg1Click();
    void N1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void FitOnScreen();
    void WireHandlers();
};

extern TForm1 *Form1;
