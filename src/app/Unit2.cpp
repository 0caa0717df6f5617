/*
 * Builds the main window by hand at fixed pixel positions and connects its widgets to TForm1
 * handlers defined here and in other files. The constructor sets the global Form1, creates the
 * picture model, builds the bars, browser, list, buttons and menus, fits the window to the screen,
 * wires the signals and only then runs FormCreate, which reads folders, registry and enabled
 * state. Every handler is connected through a guard that first flushes entries a running batch
 * holds.
 */
#include "app/Unit2.h"

#include "activation/ActivationFiles.h"
#include "activation/Disabling.h"
#include "imaging/CursorFile.h"
#include "imaging/PictureKind.h"
#include "list/Selection.h"
#include "options/Unit4.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "viewing/PictureFit.h"
#include "viewing/PreviewPrefetch.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/WindowPlacement.h"
#include "widgets/WindowsFont.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

// Set by the constructor and cleared by the destructor; main enters the event loop only when it is
// non-null after building the windows.
TForm1 *Form1 = nullptr;

namespace {
// A flat, text-only button of fixed 85 by 24 pixels, parented to and appended to the bar.
QToolButton *ToolBarButton(QToolBar *bar, const QString &caption) {
    auto *button = new QToolButton(bar);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    button->setFixedSize(85, 24);
    bar->addWidget(button);
    return button;
}

void AddSeparator(QToolBar *bar) {
    auto *gap = new QWidget(bar);
    gap->setFixedWidth(8);
    bar->addWidget(gap);
}
} // namespace

// Order matters: Form1 is set first for code reached during construction, Pictures exists before
// CreatePictureList makes it List1's model, FitOnScreen runs once every child exists because it
// may move them into a scroll area, WireHandlers needs List1's selection model, and FormCreate
// runs last under Guarded.
TForm1::TForm1(DesktopSession &session) : Session(session) {
    Form1 = this;
    Pictures = new PictureList(this);
    CreateComponents();
    FitOnScreen();
    WireHandlers();
    Prefetch = new PreviewPrefetch(*file1, *Pictures, WorkBitmap, Session, this);
    Guarded([this] { FormCreate(); });
}

// Clears the global only when it still points here, so a newer window set in its place is kept.
TForm1::~TForm1() {
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::CreateComponents() {
    setWindowTitle(UntitledListCaption);
    // Minimize and close but no maximize button; with the fixed size below the window cannot be
    // resized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(702, 480);
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 13));
    CreateToolBar();
    CreateBrowser();
    CreatePictureList();
    CreateCommandButtons();
    CreatePopupMenus();

    // The list-file dialogs.
    const QString filter = QStringLiteral("Файлы списка (*.iml)|*.IML");
    load = {FileDialogRequest::Open, QString(), filter, QStringLiteral("iml"), QString()};
    save = {FileDialogRequest::Save, QString(), filter, QStringLiteral("iml"), QString()};

    setTabOrder(List1, dir1);
    setTabOrder(dir1, file1);
    setTabOrder(file1, drive1);
    setTabOrder(drive1, ToolBar1);
    OpenBrowserAtStart();
}

void TForm1::CreateToolBar() {
    ToolBar1 = new QToolBar(this);
    // Spans the window's full 702-pixel width; like every widget here it is placed by setGeometry.
    ToolBar1->setGeometry(0, 0, 702, 30);
    ToolBar1->setMovable(false);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border-bottom: 1px solid palette(mid); }"));
    sp1 = ToolBarButton(ToolBar1, QStringLiteral("Включить"));
    sp2 = ToolBarButton(ToolBar1, QStringLiteral("Выключить"));
    AddSeparator(ToolBar1);
    ToolButton3 = ToolBarButton(ToolBar1, QStringLiteral("Опции"));
    AddSeparator(ToolBar1);
    ToolButton4 = ToolBarButton(ToolBar1, QStringLiteral("Выход"));
}

// The browser: folders, files, and the drive box above the preview with its information line.
void TForm1::CreateBrowser() {
    dir1 = new DirectoryListBox(this);
    dir1->setGeometry(8, 36, 230, 217);
    file1 = new FileListBox(this);
    file1->setGeometry(242, 36, 230, 217);
    drive1 = new DriveComboBox(this);
    drive1->setGeometry(480, 36, 210, 22);
    PaintLimeOnBlack(drive1);

    image1 = new ImageBox(this);
    image1->setGeometry(480, 62, 210, 158);
    image1->setEnabled(false);
    // The bevel is two pixels larger on each side than the label: 478 + 2 = 480, 214 - 4 = 210, 21
    // - 4 = 17.
    Bevel9 = SunkenBevel(this, QRect(478, 228, 214, 21));
    Label2 = new QLabel(this);
    // The geometry is set before the font is fitted, since the fitting reads Label2->width() - 2,
    // here 208 pixels.
    Label2->setGeometry(480, 230, 210, 17);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setAutoFillBackground(true);
    // Sized once for the widest line it will realistically show: four-digit sides, the
    // longer verdict and a file of hundreds of megabytes, with a pixel free on each side.
    Label2->setFont(
        FontFitting(NarrowFont(12), InformationText(9999, 9999, 999999999), Label2->width() - 2));
    {
        // The black Window colour is painted only because auto-fill is on; the text is yellow.
        QPalette palette = Label2->palette();
        palette.setColor(QPalette::Window, Qt::black);
        palette.setColor(QPalette::WindowText, QColor(255, 255, 0));
        Label2->setPalette(palette);
    }
}

void TForm1::CreatePictureList() {
    List1 = new QTreeView(this);
    List1->setGeometry(8, 258, 337, 217);
    // Setting the model also creates the selection model that WireHandlers connects and the
    // Selected* helpers below read.
    List1->setModel(Pictures);
    List1->setRootIsDecorated(false);
    List1->setUniformRowHeights(true);
    List1->setItemsExpandable(false);
    List1->setSortingEnabled(false);
    // Extended selection of whole rows, so the selection model may hold several row ranges at
    // once.
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setSelectionBehavior(QAbstractItemView::SelectRows);
    List1->setAllColumnsShowFocus(true);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setFont(WindowsFont(QStringLiteral("Small Fonts"), 9));
    List1->header()->setStretchLastSection(false);
    List1->header()->setSectionsMovable(false);
    // Pixel widths in column order, one for each of PictureList's columns.
    const int widths[] = {151, 33, 45, 88};
    for (int column = 0; column < PictureList::ColumnCount; ++column)
        List1->setColumnWidth(column, widths[column]);
    List1->setStyleSheet(QStringLiteral(
        "QTreeView { background: black; color: lime; gridline-color: #1f5f1f; }"
        "QTreeView::item { border-right: 1px solid #1f5f1f; border-bottom: 1px solid #1f5f1f; }"
        "QTreeView::item:selected { background: #0a6e0a; color: white; }"));
}

// Commands in the lower right, each in a sunken frame.
void TForm1::CreateCommandButtons() {
    Label1 = new QLabel(QStringLiteral("Атрибут размещения:"), this);
    Label1->setGeometry(356, 260, 200, 16);
    // Three placement buttons in a row with Best spanning their combined width below: 352 + 3 ×
    // 114 = 694 = 352 + 342.
    Center = FramedSpeedButton(this, QStringLiteral("По центру"), QRect(352, 278, 114, 28), false);
    Tile = FramedSpeedButton(this, QStringLiteral("Рядом"), QRect(466, 278, 114, 28), false);
    Stretch = FramedSpeedButton(this, QStringLiteral("Растянуть"), QRect(580, 278, 114, 28), false);
    Best = FramedSpeedButton(this, QStringLiteral("Лучший вид"), QRect(352, 307, 342, 28), false);
    // The four placement buttons share group index 1; the command buttons below are given none.
    for (SpeedButton *button : {Center, Tile, Stretch, Best})
        button->SetGroupIndex(1);
    LoadButton =
        FramedSpeedButton(this, QStringLiteral("Загрузить..."), QRect(352, 342, 169, 30), true);
    SaveButton =
        FramedSpeedButton(this, QStringLiteral("Сохранить..."), QRect(352, 372, 169, 30), true);
    CleanButton =
        FramedSpeedButton(this, QStringLiteral("Очистить список"), QRect(525, 342, 169, 60), true);
    // The frame is two pixels wider on every side than the button at (360, 408), 161 x 64.
    sp4 = FramedSpeedButton(this, QStringLiteral("Демонстрация"), QRect(358, 406, 165, 68), true);
    SpeedButton1 = FramedSpeedButton(this, QStringLiteral("Удалить повторения"),
                                     QRect(525, 408, 169, 66), true);
    SpeedButton1->setToolTip(QStringLiteral("Удалить лишние полностью одинаковые файлы"));
}

// The popup menus of the file list and the picture list; their shortcuts act while their
// list has the focus.
void TForm1::CreatePopupMenus() {
    Menu1 = new QMenu(this);
    // Each action belongs to file1 and is added both to the widget, so its shortcut works, and to
    // the menu, so it is listed; with WidgetShortcut the Delete key here and the one on N5 act
    // only on the list that has the focus.
    auto fileAction = [this](const QString &caption, const QKeySequence &keys) {
        auto *action = new QAction(caption, file1);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        file1->addAction(action);
        Menu1->addAction(action);
        return action;
    };
    Bitmap1 =
        fileAction(QStringLiteral("Конвертировать в Bitmap"), QKeySequence(Qt::CTRL | Qt::Key_B));
    Jpeg1 = fileAction(QStringLiteral("Конвертировать в Jpeg"), QKeySequence(Qt::CTRL | Qt::Key_J));
    N1 = fileAction(QStringLiteral("Удалить файл"), QKeySequence(Qt::Key_Delete));
    N2 = fileAction(QStringLiteral("Добавить все"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    N3 = fileAction(QStringLiteral("Добавить выбранные"), QKeySequence(Qt::Key_Insert));
    file1->setContextMenuPolicy(Qt::CustomContextMenu);
    // An item view reports the requested position in viewport coordinates, so it is mapped from
    // the viewport, not from file1.
    connect(file1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { Menu1->popup(file1->viewport()->mapToGlobal(at)); });

    // The picture list's popup menu.
    PopupMenu1 = new QMenu(this);
    auto listAction = [this](const QString &caption, const QKeySequence &keys) {
        auto *action = new QAction(caption, List1);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetShortcut);
        List1->addAction(action);
        PopupMenu1->addAction(action);
        return action;
    };
    N5 = listAction(QStringLiteral("Удалить выбранные картинки"), QKeySequence(Qt::Key_Delete));
    N6 = listAction(QStringLiteral("Изменить путь к выбранным картинкам..."),
                    QKeySequence(Qt::CTRL | Qt::Key_C));
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(List1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { PopupMenu1->popup(List1->viewport()->mapToGlobal(at)); });
}

// The browser starts at the current directory unless the program was started from a menu or
// a file manager.
void TForm1::OpenBrowserAtStart() {
    // Given the current directory, the home folder and the standard pictures location to choose
    // from.
    const QString start =
        BrowserStartFolder(CurrentDirectory(), QDir::homePath(),
                           QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    drive1->ShowDriveOf(start);
    file1->SetMask(PictureFilePatterns());
    dir1->SetDirectory(start);
    // The file list takes the folder back from dir1, so both lists show the same one.
    file1->SetDirectory(dir1->Directory());
}

void TForm1::FitOnScreen() {
    const QSize design(702, 480);
    const QRect available = AvailableScreenArea(this);
    const QMargins frame = WindowFrameMargins(this);
    // The room for the client area is the available screen area less the window frame.
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    // Clamped to the design size and to at least 200 by 150: with 1366 by 700 available and a
    // frame of 8, 31, 8 and 8 the room is 1350 by 661 and the design fits; with 800 by 500 the
    // room is 784 by 461, giving 702 by 461 and the scrolling layout.
    const QSize client = design.boundedTo(room).expandedTo(QSize(200, 150));
    if (client != design) {
        // A screen too small for the window (a large scale factor on a small screen): the
        // window takes what there is and its contents scroll, so no button is out of reach.
        auto *contents = new QWidget;
        contents->setFixedSize(design);
        // Only direct children move; popup menus and other top-level children stay, being windows
        // of their own.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow())
                continue;
            // setParent hides a widget, so each child is shown again unless it was hidden on
            // purpose; before the first show every child reports isHidden, and only the
            // explicit-show-hide attribute tells the two apart.
            const bool hidden =
                child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
            child->setParent(contents);
            child->setVisible(!hidden);
        }
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(contents);
        scroll->setGeometry(QRect(QPoint(0, 0), client));
        setFixedSize(client);
    }
    // The outer size, frame included, is what has to fit within the available area.
    move(PlaceWithin(available, client.grownBy(frame), QPoint(190, 118)));
}

void TForm1::WireHandlers() {
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(List1), static_cast<QAbstractItemView *>(file1)}) {
        // Drops on an item view arrive at its viewport, so the viewport accepts them too and sends
        // its events through this window's event filter.
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }

    // Every command sees the entries a running batch has added so far.
    auto guard = [this](void (TForm1::*handler)()) {
        return GuardedSlot(this, handler, [this] { Pictures->FlushHeld(); });
    };

    // Drive, then folders, then files: a new drive opens its folder list, and a new folder refills
    // the file list.
    connect(drive1, &DriveComboBox::DriveChanged, dir1, &DirectoryListBox::SetDirectory);
    connect(dir1, &DirectoryListBox::DirectoryChanged, file1, &FileListBox::SetDirectory);
    // A folder on another volume chosen in the folder list shows its drive.
    connect(dir1, &DirectoryListBox::DirectoryChanged, drive1, &DriveComboBox::ShowDriveOf);

    connect(sp1, &QToolButton::clicked, this, guard(&TForm1::sp1Click));
    connect(sp2, &QToolButton::clicked, this, guard(&TForm1::sp2Click));
    connect(ToolButton3, &QToolButton::clicked, this, guard(&TForm1::ToolButton3Click));
    connect(ToolButton4, &QToolButton::clicked, this, guard(&TForm1::ToolButton4Click));
    connect(file1, &FileListBox::FileClicked, this, guard(&TForm1::file1Click));
    connect(file1, &QListWidget::itemDoubleClicked, this, guard(&TForm1::file1DblClick));
    connect(image1, &ImageBox::Clicked, this, guard(&TForm1::image1Click));
    connect(List1, &QTreeView::clicked, this, guard(&TForm1::List1Click));
    connect(List1, &QTreeView::doubleClicked, this, guard(&TForm1::List1DblClick));
    connect(Center, &QToolButton::clicked, this, guard(&TForm1::CenterClick));
    connect(Tile, &QToolButton::clicked, this, guard(&TForm1::TileClick));
    connect(Stretch, &QToolButton::clicked, this, guard(&TForm1::StretchClick));
    connect(Best, &QToolButton::clicked, this, guard(&TForm1::BestClick));
    connect(LoadButton, &QToolButton::clicked, this, guard(&TForm1::LoadButtonClick));
    connect(SaveButton, &QToolButton::clicked, this, guard(&TForm1::SaveButtonClick));
    connect(CleanButton, &QToolButton::clicked, this, guard(&TForm1::CleanButtonClick));
    connect(sp4, &QToolButton::clicked, this, guard(&TForm1::sp4Click));
    connect(SpeedButton1, &QToolButton::clicked, this, guard(&TForm1::SpeedButton1Click));
    connect(Bitmap1, &QAction::triggered, this, guard(&TForm1::Bitmap1Click));
    connect(Jpeg1, &QAction::triggered, this, guard(&TForm1::Jpeg1Click));
    connect(N1, &QAction::triggered, this, guard(&TForm1::N1Click));
    connect(N2, &QAction::triggered, this, guard(&TForm1::N2Click));
    connect(N3, &QAction::triggered, this, guard(&TForm1::N3Click));
    connect(N5, &QAction::triggered, this, guard(&TForm1::N5Click));
    connect(N6, &QAction::triggered, this, guard(&TForm1::N6Click));

    // The count text follows rows coming and going and the selection; a changed column
    // (a placement, a size filled in by the preview) leaves the information line alone.
    const auto change = guard(&TForm1::List1Change);
    // Inserted, removed and reset rows and selection changes each refresh the count through the
    // guarded List1Change.
    connect(Pictures, &QAbstractItemModel::rowsInserted, this, change);
    connect(Pictures, &QAbstractItemModel::rowsRemoved, this, change);
    connect(Pictures, &QAbstractItemModel::modelReset, this, change);
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, change);
}

void TForm1::FormCreate() {
    SetApplicationTitle(ProgramTitle);
    // Folders is read before ProgramDir, which is its Supplied folder; the settings folder is made
    // only for a non-portable copy.
    Folders = CurrentProgramFolders();
    ProgramDir = Folders.Supplied;
    if (!Folders.Portable)
        QDir().mkpath(Folders.Settings);
    image1->LoadFromFile(ProgramFile(ProgramDir, QStringLiteral("pics/fon.bmp")));

    // A damaged registry store is reported, and the window still comes up.
    try {
        // On a PlatformError the message is shown and WindowsDir keeps the value it had.
        WindowsDir = Registry.WindowsDirectory();
    } catch (const PlatformError &error) {
        ShowErrorBox(error.message());
    }
    // Reached whether the read above succeeded or not.
    Registry.CloseKey();

    const bool enabled = FileExists(StateFilePath());
    // A disable cut short leaves part of the enabled state: it can still be finished.
    bool leftOver = enabled;
    try {
        leftOver = leftOver || AnyActivationLeft(Registry, StateFilePath());
    } catch (const PlatformError &) {
        // A store that cannot be read was named just above, when the Windows folder was.
    }
    // Enable is offered only when the state file is missing, Disable whenever anything is left:
    // with no state file but leftover activation both buttons are on; with the file, only Disable.
    sp2->setEnabled(leftOver);
    sp1->setEnabled(!enabled);
    if (enabled)
        ShowEnabledList();

    // Each cursor is applied only when its file loads; zoom in is also set on the preview, zoom
    // out only registered as screen cursor 2.
    if (const auto zoomIn =
            LoadCursorFile(ProgramFile(ProgramDir, QStringLiteral("zoom in.cur")))) {
        SetScreenCursor(1, *zoomIn);
        image1->setCursor(*zoomIn);
    }
    if (const auto zoomOut =
            LoadCursorFile(ProgramFile(ProgramDir, QStringLiteral("zoom out.cur"))))
        SetScreenCursor(2, *zoomOut);
}

QString TForm1::StateFilePath() const {
    // The same name the companion program reads.
    return StateFileFor(WindowsDir);
}

void TForm1::ToolButton3Click() {
    // Also when it is open already: in front again, with the keyboard (Esc, Enter).
    Form4->showNormal();
    Form4->raise();
    Form4->activateWindow();
}

void TForm1::ToolButton4Click() {
    // close() leads to closeEvent, which quits the application.
    close();
}

void TForm1::closeEvent(QCloseEvent *event) {
    // Closing the main window ends the program, whatever other window is open.
    event->accept();
    // main turns off quitting when the last window closes, so the application ends only through
    // this call.
    QApplication::quit();
}

void TForm1::List1Change() {
    // Counts every entry in Pictures, not the selected ones, though a selection change also
    // triggers it.
    Label2->setText(QStringLiteral("Файлов: %1").arg(Pictures->Count()));
}

std::vector<int> TForm1::SelectedEntries() const {
    return SelectedRows(List1->selectionModel());
}

std::vector<bool> TForm1::SelectedEntryFlags() const {
    // Sized by Pictures->Count(), so the flags line up with the model's rows.
    return SelectedFlags(List1->selectionModel(), Pictures->Count());
}

std::optional<int> TForm1::FirstSelectedEntry() const {
    return FirstSelectedRow(List1->selectionModel());
}
