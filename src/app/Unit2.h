#pragma once

#include "imaging/Pictures.h"
#include "list/ListCaption.h"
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

// The main window: file browser, preview, picture list and the commands on it. Its
// handlers live in app/, one file per feature, each handing over to a command of the
// feature's folder with what that command works on.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The session is the program's, handed down from main; it outlives the window.
    explicit TForm1(DesktopSession &session);
    ~TForm1() override;

    // Components, as they stand on screen
    QToolBar *ToolBar1 = nullptr;        // the toolbar across the top
    QToolButton *sp1 = nullptr;          // "Включить" on the toolbar
    QToolButton *sp2 = nullptr;          // "Выключить" beside it
    QToolButton *ToolButton3 = nullptr;  // "Опции" on the toolbar
    QToolButton *ToolButton4 = nullptr;  // "Выход", last on the toolbar
    DriveComboBox *drive1 = nullptr;     // the drive box at the top right, over the preview
    DirectoryListBox *dir1 = nullptr;    // the folder list at the top left
    FileListBox *file1 = nullptr;        // the list of picture files beside the folders
    ImageBox *image1 = nullptr;          // the preview under the drive box; a click: full size
    QLabel *Label2 = nullptr;            // the information line, yellow on black, under it
    QFrame *Bevel9 = nullptr;            // the sunken frame around that line
    QTreeView *List1 = nullptr;          // the picture list at the bottom left
    QLabel *Label1 = nullptr;            // "Атрибут размещения:", over these four
    SpeedButton *Center = nullptr;       // "По центру", the first placement button
    SpeedButton *Tile = nullptr;         // "Рядом"
    SpeedButton *Stretch = nullptr;      // "Растянуть"
    SpeedButton *Best = nullptr;         // "Лучший вид", the wide one under those three
    SpeedButton *LoadButton = nullptr;   // "Загрузить..." (a list file)
    SpeedButton *SaveButton = nullptr;   // "Сохранить..." under it
    SpeedButton *CleanButton = nullptr;  // "Очистить список", tall, beside them
    SpeedButton *sp4 = nullptr;          // "Демонстрация" at the bottom
    SpeedButton *SpeedButton1 = nullptr; // "Удалить повторения", bottom right
    QMenu *Menu1 = nullptr;              // the file list's popup menu:
    QAction *Bitmap1 = nullptr;          //   "Конвертировать в Bitmap" (Ctrl+B)
    QAction *Jpeg1 = nullptr;            //   "Конвертировать в Jpeg" (Ctrl+J)
    QAction *N1 = nullptr;               //   "Удалить файл" (Del)
    QAction *N2 = nullptr;               //   "Добавить все" (Ctrl+Ins)
    QAction *N3 = nullptr;               //   "Добавить выбранные" (Ins)
    QMenu *PopupMenu1 = nullptr;         // the picture list's popup menu:
    QAction *N5 = nullptr;               //   "Удалить выбранные ..." (Del)
    QAction *N6 = nullptr;               //   "Изменить путь к ..." (Ctrl+C)
    FileDialogRequest load;              // the dialog of "Загрузить..."
    FileDialogRequest save;              // the dialog of "Сохранить..."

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

    // Handlers: application shell (Unit2.cpp, Dropping.cpp)
    void FormCreate();
    void ToolButton3Click();
    void ToolButton4Click();
    void List1Change();
    // viewing (ViewingHandlers.cpp)
    void file1Click();
    void List1DblClick();
    void image1Click();
    void sp4Click();
    // The preview stops showing a file that was just removed.
    void PreviewFileRemoved(const QString &path);
    // adding (ListHandlers.cpp, as the rest of the list's handlers)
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
    // activation (ActivationCommands.cpp)
    void sp1Click();
    void sp2Click();
    // Tells on "Выключить" what is rotating, after a start while enabled.
    void ShowEnabledList();
    // file tools (ToolHandlers.cpp)
    void Bitmap1Click();
    void Jpeg1Click();
    void N1Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateComponents();
    void CreateToolBar();
    void CreateBrowser();
    void CreatePictureList();
    void CreateCommandButtons();
    void CreatePopupMenus();
    void OpenBrowserAtStart();
    void FitOnScreen();
    void WireHandlers();
};

extern TForm1 *Form1;
