#include "list/Unit6.h"

#include "list/FolderChange.h"
#include "list/ListFile.h"
#include "list/PictureList.h"
#include "list/Selection.h"
#include "list/Unit5.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "widgets/FileBrowser.h"
#include "widgets/Gauge.h"
#include "widgets/SearchAnimation.h"
#include "widgets/SpeedButton.h"
#include "widgets/WindowsFont.h"

#include <QFrame>
#include <QTreeView>

TForm6 *Form6 = nullptr;

// A dialog-type window, so that the window manager keeps it above the main window.
TForm6::TForm6(PictureList &pictures, const QTreeView &list, TForm5 &progress, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Dialog), Pictures(pictures), List(list), Progress(progress) {
    Form6 = this;
    setWindowTitle(QStringLiteral("Выбор директории"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(241, 309);
    move(328, 235);
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 13));

    DriveComboBox1 = new DriveComboBox(this);
    DriveComboBox1->setGeometry(8, 8, 225, 22);
    PaintLimeOnBlack(DriveComboBox1);
    Dir1 = new DirectoryListBox(this);
    Dir1->setGeometry(8, 34, 225, 225);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(8, 264, 225, 2);
    SpeedButton1 =
        FramedSpeedButton(this, QStringLiteral("Принять"), QRect(8, 271, 110, 30), true, &Bevel2);
    SpeedButton2 = FramedSpeedButton(this, QStringLiteral("Отменить!"), QRect(123, 271, 110, 30),
                                     true, &Bevel3);
    {
        QPalette palette = SpeedButton2->palette();
        palette.setColor(QPalette::ButtonText, Qt::red);
        SpeedButton2->setPalette(palette);
    }

    const QString start = CurrentDirectory();
    DriveComboBox1->ShowDriveOf(start);
    Dir1->SetDirectory(start);

    connect(DriveComboBox1, &DriveComboBox::DriveChanged, Dir1, &DirectoryListBox::SetDirectory);
    connect(Dir1, &DirectoryListBox::DirectoryChanged, DriveComboBox1, &DriveComboBox::ShowDriveOf);
    connect(SpeedButton1, &QToolButton::clicked, this,
            GuardedSlot(this, &TForm6::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this,
            GuardedSlot(this, &TForm6::SpeedButton2Click));
}

TForm6::~TForm6() {
    if (Form6 == this)
        Form6 = nullptr;
}

void TForm6::SpeedButton1Click() {
    // The selection at the moment of accepting counts; the main window stayed usable.
    const std::vector<int> rows = SelectedRows(List.selectionModel());
    const QString folder = Dir1->Directory();
    // A path the list file cannot hold is refused before any entry changes, as adding
    // refuses such a name; the chooser stays open for another folder.
    std::vector<QString> paths;
    paths.reserve(rows.size());
    for (const int row : rows) {
        paths.push_back(ChangeFolder(Pictures.Entry(row).Path, folder));
        if (!ListFileCanHold(paths.back()))
            throw EUnlistableName::WhenChangingFolder(paths.back());
    }
    // During an adding batch its progress window stays as it is: the batch goes on.
    if (Progress.isVisible()) {
        for (size_t i = 0; i < rows.size(); ++i)
            Pictures.SetPath(rows[i], paths[i]);
        hide();
        return;
    }
    {
        ProgressRun progress(Progress, int(rows.size()));
        for (size_t i = 0; i < rows.size(); ++i) {
            Pictures.SetPath(rows[i], paths[i]);
            progress.Step();
        }
    }
    hide();
}

void TForm6::SpeedButton2Click() {
    hide();
}
