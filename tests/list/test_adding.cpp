#include "activation/ActivationFiles.h"
#include "app/Unit2.h"
#include "desktop/Desktop.h"
#include "imaging/Pictures.h"
#include "list/AddPicture.h"
#include "list/PictureList.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "options/Unit4.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "widgets/Dialogs.h"
#include "widgets/FileBrowser.h"
#include "widgets/Gauge.h"
#include "widgets/SearchAnimation.h"
#include "widgets/SpeedButton.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

// ---- The resolution rule

TEST(ResolutionRule, GivesTheCodeOfEveryCase) {
    struct Case {
        int w, h, rw, rh;
        const char *code;
    };
    const Case cases[] = {
        {1024, 768, 1024, 768, "C"},
        {800, 600, 1024, 768, "S"},
        {640, 480, 1024, 768, "S"},
        {400, 300, 1024, 768, "S"}, // 1024 div 400 is 2
        {320, 240, 1024, 768, "N"},
        {500, 500, 1024, 768, "C"},
        {100, 700, 1024, 768, "C"}, // 768 div 700 is 1
        {1280, 1024, 1024, 768, "B"},
        {1600, 1200, 1024, 768, "B"},
        {341, 256, 1024, 768, "N"},  // ratios differ, but three whole times each way
        {342, 256, 1024, 768, "C"},  // 1024 div 342 is 2
        {1024, 769, 1024, 768, "B"}, // one row too tall
        // The ratios differ in double precision but round to the same float.
        {40442, 32139, 55405, 44030, "S"},
        // No pixels: centred, never a division by zero.
        {0, 768, 1024, 768, "C"},
        {1024, 0, 1024, 768, "C"},
        {0, 0, 1024, 768, "C"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolutionRule(c.w, c.h, c.rw, c.rh), c.code)
            << c.w << "x" << c.h << " at " << c.rw << "x" << c.rh;
}

// ---- Building an entry

class AddPictureTest : public ::testing::Test {
protected:
    TempFolder Folder;
    BitmapPicture Bitmap;
    JpegPicture Jpeg;
};

TEST_F(AddPictureTest, RowFollowsTheOptionsAndOpensTheFileOnlyWhenMeasuring) {
    const QString picture = Folder.file(QStringLiteral("море.jpg"));
    WriteTestJpeg(picture, 1024, 768);
    const QString missing = Folder.file(QStringLiteral("нет.такого.jpg"));

    struct Case {
        const char *attribute;
        bool showSize;
        const char *code;
        const char *size;
    };
    const Case cases[] = {
        {"C", false, "C", "0"},
        {"C", true, "C", "1024x768"},
        {"N", false, "N", "0"},
        {"N", true, "N", "1024x768"},
        {"S", false, "S", "0"},
        {"S", true, "S", "1024x768"},
        {"B", false, "B", "0"},
        {"B", true, "B", "1024x768"},
        // R measures whatever the size box says.
        {"R", false, "C", "1024x768"},
        {"R", true, "C", "1024x768"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + (c.showSize ? " with size" : " without size"));
        const AddingOptions options{QString::fromLatin1(c.attribute), c.showSize, 1024, 768};
        const PictureEntry entry = MakePictureEntry(picture, options, Bitmap, Jpeg);
        EXPECT_EQ(entry, (PictureEntry{QStringLiteral("море"), c.code, QStringLiteral("JPG"),
                                       c.size, picture}));

        // A file that is not there: a plain row when nothing needs it, the loader's
        // error when it must be measured.
        if (NeedsMeasuring(options)) {
            EXPECT_THROW(MakePictureEntry(missing, options, Bitmap, Jpeg), EFOpenError);
        } else {
            const PictureEntry row = MakePictureEntry(missing, options, Bitmap, Jpeg);
            EXPECT_EQ(row, (PictureEntry{QStringLiteral("нет"), c.code, QStringLiteral("JPG"),
                                         QStringLiteral("0"), missing}));
        }
    }
}

// A portrait stored sideways is measured upright: 400x800 does not fit a 1024x768
// screen (best view), where its stored 800x400 would be centred.
TEST_F(AddPictureTest, PhonePicturesAreMeasuredUpright) {
    const AddingOptions measure{QStringLiteral("R"), true, 1024, 768};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const QString picture = Folder.file(QString("p%1.jpg").arg(orientation));
        WriteOrientedJpeg(picture, QSize(400, 800), orientation);
        const PictureEntry entry = MakePictureEntry(picture, measure, Bitmap, Jpeg);
        EXPECT_EQ(entry.Attribute, QStringLiteral("B"));
        EXPECT_EQ(entry.Size, QStringLiteral("400x800"));
    }
}

TEST_F(AddPictureTest, PicturesAreReadByKindAndLeftInTheWorkBitmap) {
    const QString bmp = Folder.file(QStringLiteral("Photo.Bmp"));
    WriteTestBmp(bmp, 40, 30);
    const AddingOptions measure{QStringLiteral("C"), true, 1024, 768};

    const PictureEntry entry = MakePictureEntry(bmp, measure, Bitmap, Jpeg);
    EXPECT_EQ(entry.Name, "Photo");
    EXPECT_EQ(entry.Type, "BMP");
    EXPECT_EQ(entry.Size, "40x30");
    EXPECT_EQ(Bitmap.Image().size(), QSize(40, 30));

    const QString jpeg = Folder.file(QStringLiteral("my.photo.jpg"));
    WriteTestJpeg(jpeg, 64, 48);
    const PictureEntry photo = MakePictureEntry(jpeg, measure, Bitmap, Jpeg);
    EXPECT_EQ(photo.Name, "my");
    EXPECT_EQ(photo.Size, "64x48");
    // The viewer shows the picture measured last.
    EXPECT_EQ(Bitmap.Image().size(), QSize(64, 48));
    EXPECT_NEAR(Bitmap.Image().pixelColor(63, 47).red(), TestImage(64, 48).pixelColor(63, 47).red(),
                16);

    // The content decides the loader; the name keeps the type column.
    const QString bmpNamedJpg = Folder.file(QStringLiteral("bmp.jpg"));
    WriteTestBmp(bmpNamedJpg, 8, 6);
    const PictureEntry named = MakePictureEntry(bmpNamedJpg, measure, Bitmap, Jpeg);
    EXPECT_EQ(named.Type, "JPG");
    EXPECT_EQ(named.Size, "8x6");
    // Bytes of no kind fail as the name's kind always did.
    const QString junkBmp = Folder.file(QStringLiteral("junk.bmp"));
    const QString junkJpg = Folder.file(QStringLiteral("junk.jpg"));
    for (const QString &junk : {junkBmp, junkJpg}) {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(64, 'x'));
    }
    EXPECT_THROW(MakePictureEntry(junkJpg, measure, Bitmap, Jpeg), EJpegError);
    EXPECT_THROW(MakePictureEntry(junkBmp, measure, Bitmap, Jpeg), EInvalidGraphic);
}

TEST_F(AddPictureTest, FailureLeavesTheListAsItWasAndRepeatsAreKept) {
    PictureList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString good = Folder.file(QStringLiteral("a.jpg"));
    WriteTestJpeg(good, 16, 12);
    const QString bad = Folder.write(QStringLiteral("b.jpg"), QByteArray("not a picture at all"));
    const AddingOptions measure{QStringLiteral("R"), false, 1024, 768};

    AddPicture(list, good, measure, Bitmap, Jpeg);
    EXPECT_THROW(AddPicture(list, bad, measure, Bitmap, Jpeg), EJpegError);
    AddPicture(list, good, measure, Bitmap, Jpeg);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Entry(0), list.Entry(1));
    EXPECT_EQ(list.Entry(1).Attribute, "N");
    // The work bitmap still holds the last picture that could be read.
    EXPECT_EQ(Bitmap.Width(), 16);
}

// ---- The gauge

TEST(GaugeRules, PercentClampAndMaximum) {
    Gauge gauge;
    EXPECT_EQ(gauge.MaxValue(), 100);
    gauge.SetProgress(1);
    EXPECT_EQ(gauge.PercentDone(), 1);

    gauge.SetMaxValue(0); // leaves the maximum
    EXPECT_EQ(gauge.MaxValue(), 100);
    gauge.SetMaxValue(3);
    gauge.SetProgress(2);
    EXPECT_EQ(gauge.PercentDone(), 66); // floored
    gauge.SetProgress(7);
    EXPECT_EQ(gauge.Progress(), 3);
    gauge.SetProgress(-5);
    EXPECT_EQ(gauge.Progress(), 0);

    gauge.SetMaxValue(10);
    gauge.SetProgress(8);
    gauge.SetMaxValue(5); // below the progress: the progress follows
    EXPECT_EQ(gauge.Progress(), 5);
    EXPECT_EQ(gauge.PercentDone(), 100);

    // Repainted only when the percentage changes.
    gauge.SetMaxValue(1000);
    gauge.SetProgress(0);
    const int before = gauge.RepaintCount();
    gauge.SetProgress(5);
    gauge.SetProgress(9);
    EXPECT_EQ(gauge.RepaintCount(), before);
    gauge.SetProgress(10);
    EXPECT_EQ(gauge.RepaintCount(), before + 1);
}

// ---- The commands in the running program

class Adding : public AppFixture {
protected:
    // Pictures a.jpg, b.jpg, ... in the data folder, shown by the file list.
    void ShowFolder(int count, const std::function<void(const QString &)> &write = {}) {
        for (int i = 0; i < count; ++i) {
            const QString path = Data.file(QString(QChar('a' + i)) + QStringLiteral(".jpg"));
            if (write)
                write(path);
            else
                WriteTestJpeg(path, 32 + i, 24);
        }
        Form1->file1->SetDirectory(Data.path());
        ASSERT_EQ(Form1->file1->FileCount(), count);
    }

    // The gauge's percentage at every change of its progress, with the progress window
    // on screen or not.
    void RecordGauge() {
        QObject::connect(Form5->g1, &Gauge::ProgressChanged, Form5, [this] {
            Percents.push_back(Form5->g1->PercentDone());
            ShownDuring.push_back(Form5->isVisible());
        });
    }

    // Every row belongs to its path, in the order of the file list.
    void ExpectRowsFor(const std::vector<int> &files) {
        ASSERT_EQ(Form1->Pictures->Count(), int(files.size()));
        for (size_t row = 0; row < files.size(); ++row) {
            const PictureEntry &entry = Form1->Pictures->Entry(int(row));
            EXPECT_EQ(entry.Path, JoinPath(Data.path(), Form1->file1->FileName(files[row])));
            EXPECT_EQ(entry.Name + QStringLiteral(".jpg"), Form1->file1->FileName(files[row]));
            EXPECT_EQ(entry.Type, "JPG");
        }
    }

    void ExpectBatchEnded() {
        EXPECT_FALSE(Form5->isVisible());
        EXPECT_FALSE(Form5->Animate1->IsActive());
        EXPECT_EQ(Form5->g1->Progress(), 0);
        EXPECT_TRUE(Form1->List1->updatesEnabled());
    }

    std::vector<int> Percents;
    std::vector<bool> ShownDuring;
};

TEST_F(Adding, AllFilesCountUpTheGauge) {
    StartApp();
    ShowFolder(5);
    RecordGauge();
    Form1->N2->trigger();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    ExpectRowsFor({0, 1, 2, 3, 4});
    EXPECT_EQ(Form1->Pictures->Entry(4).Size, "36x24");
    // The fifth file finds the gauge at its maximum; the end puts it back to 0 before the
    // window goes.
    EXPECT_EQ(Percents, (std::vector<int>{25, 50, 75, 100, 0}));
    EXPECT_EQ(ShownDuring, std::vector<bool>(5, true));
    ExpectBatchEnded();
    EXPECT_EQ(Form1->WorkBitmap.Width(), 36);
}

TEST_F(Adding, OneFileAfterStartUpKeepsTheMaximum) {
    StartApp();
    ShowFolder(1);
    RecordGauge();
    Form1->N2->trigger();
    ExpectRowsFor({0});
    EXPECT_EQ(Percents, (std::vector<int>{1, 0}));
    EXPECT_EQ(Form5->g1->MaxValue(), 100);
}

TEST_F(Adding, SelectedFilesOnly) {
    StartApp();
    ShowFolder(5);
    Form1->file1->item(1)->setSelected(true);
    Form1->file1->item(3)->setSelected(true);
    RecordGauge();
    Form1->N3->trigger();
    ExpectRowsFor({1, 3});
    EXPECT_EQ(Percents, (std::vector<int>{100, 0}));
    ExpectBatchEnded();
}

TEST_F(Adding, NothingToAddShowsNothing) {
    StartApp();
    ShowFolder(0);
    RecordGauge();
    Form1->N2->trigger();
    ShowFolder(3);
    Form1->file1->clearSelection();
    Form1->N3->trigger();
    EXPECT_EQ(Form1->Pictures->Count(), 0);
    EXPECT_TRUE(Percents.empty());
    EXPECT_FALSE(Form5->isVisible());
    EXPECT_TRUE(Errors->messages.isEmpty());
}

TEST_F(Adding, CancelKeepsWhatWasAdded) {
    StartApp();
    ShowFolder(10);
    // Pressed while the batch lets messages run after the third file.
    QObject::connect(Form5->g1, &Gauge::ProgressChanged, Form5, [](int progress) {
        if (progress == 3)
            QTimer::singleShot(0, Form5, [] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    });
    Form1->N2->trigger();
    ExpectRowsFor({0, 1, 2});
    EXPECT_EQ(Form1->BatchIndex, 11);
    ExpectBatchEnded();
}

TEST_F(Adding, DamagedPictureStopsTheBatch) {
    StartApp();
    const QByteArray garbage("this is no JPEG, whatever its name says");
    ShowFolder(5, [&](const QString &path) {
        if (path.endsWith(QStringLiteral("c.jpg")))
            Data.write(QStringLiteral("c.jpg"), garbage);
        else
            WriteTestJpeg(path, 20, 10);
    });
    QString expected;
    try {
        ReadJpegSize(Data.file(QStringLiteral("c.jpg")));
    } catch (const PlatformError &error) {
        expected = error.message();
    }
    ASSERT_TRUE(expected.startsWith(QStringLiteral("JPEG error #"))) << expected.toStdString();

    Form1->N2->trigger();
    ASSERT_EQ(Errors->messages, QStringList{expected});
    ExpectRowsFor({0, 1});
    ExpectBatchEnded();
    // The list takes new entries as before.
    Form1->file1->setCurrentRow(4);
    Form1->file1DblClick();
    ExpectRowsFor({0, 1, 4});
}

TEST_F(Adding, LongListDoesNotSlowTheBatchDown) {
    StartApp();
    Form1->show();
    Form1->Pictures->ReplaceAll(std::vector<PictureEntry>(
        1000000, PictureEntry{"n", "C", "JPG", "0", QStringLiteral("/x/n.jpg")}));
    QApplication::processEvents();
    ShowFolder(20, [](const QString &path) { WriteTestJpeg(path, 8, 8); });
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i)
        Form1->N2->trigger();
    // Appending row by row lays the whole view out again after every file: about
    // 20 seconds here. The batch itself takes about 2 s on a quiet machine and up to 6 s
    // while other tests run beside it.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(Form1->Pictures->Count(), 1000100);
    EXPECT_EQ(Form1->Pictures->Entry(1000099).Path, JoinPath(Data.path(), QStringLiteral("t.jpg")));
}

TEST_F(Adding, DoubleClickAddsTheCurrentFile) {
    StartApp();
    ShowFolder(3);
    Form1->file1DblClick(); // nothing current yet
    EXPECT_EQ(Form1->Pictures->Count(), 0);

    QListWidget *list = Form1->file1;
    const QRect rect = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    ExpectRowsFor({2});
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(Adding, ProgressWindowKeepsTheActivation) {
    StartApp();
    EXPECT_EQ(Form5->windowTitle(), "Работа...");
    EXPECT_EQ(Form5->size(), QSize(353, 105));
    EXPECT_EQ(Form5->Button1->text(), "Отменить!!!");
    Form1->show();
    Form5->show();
    Form5->activateWindow();
    QApplication::processEvents();
    Form1->activateWindow();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), Form5);

    Form5->close(); // the close box only hides it
    EXPECT_FALSE(Form5->isVisible());
    ASSERT_NE(Form5, nullptr);
}

namespace {
// Delivers a drag of `paths` from a file manager onto a view: enter, then drop. True when
// the view took the drag.
bool DropFiles(QAbstractItemView *view, const QStringList &paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &drop);
    QApplication::processEvents(); // the work runs once the drop is over
    return drop.isAccepted();
}
} // namespace

TEST_F(Adding, DroppedPicturesAreAddedWithTheProgressWindow) {
    StartApp();
    ShowFolder(3);
    Data.write("notes.txt", "not a picture");
    QDir(Data.path()).mkdir("folder");
    RecordGauge();
    // Only picture files count, in the order dropped; other files and folders are left out.
    ASSERT_TRUE(DropFiles(Form1->List1, {Data.file("c.jpg"), Data.file("notes.txt"),
                                         Data.file("folder"), Data.file("a.jpg")}));
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    ExpectRowsFor({2, 0});
    EXPECT_EQ(Percents, (std::vector<int>{100, 0}));
    EXPECT_EQ(ShownDuring, std::vector<bool>(2, true));
    ExpectBatchEnded();

    // A drag carrying no files is refused.
    QMimeData text;
    text.setText("a.jpg");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(Form1->List1->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Adding, CancellingADropKeepsWhatWasAdded) {
    StartApp();
    ShowFolder(6);
    QObject::connect(Form5->g1, &Gauge::ProgressChanged, Form5, [](int progress) {
        if (progress == 2)
            QTimer::singleShot(0, Form5, [] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); });
    });
    // The file list is emptied first: the cancel button's index must stop a drop all the same.
    Form1->file1->SetDirectory(Data.file("none"));
    ASSERT_TRUE(DropFiles(Form1->List1, {Data.file("a.jpg"), Data.file("b.jpg"), Data.file("c.jpg"),
                                         Data.file("d.jpg"), Data.file("e.jpg")}));
    EXPECT_EQ(Form1->Pictures->Count(), 2);
    ExpectBatchEnded();
}

TEST_F(Adding, FilesDroppedOnTheFileListOpenTheirFolder) {
    StartApp();
    QDir(Data.path()).mkpath("trip/day");
    WriteTestJpeg(Data.file("trip/sea.jpg"), 8, 6);
    WriteTestJpeg(Data.file("trip/sky.jpg"), 8, 6);
    ASSERT_TRUE(DropFiles(Form1->file1, {Data.file("trip/sky.jpg")}));
    EXPECT_EQ(QDir(Form1->dir1->Directory()), QDir(Data.file("trip")));
    EXPECT_EQ(QDir(Form1->file1->Directory()), QDir(Data.file("trip")));
    EXPECT_EQ(Form1->file1->CurrentFile(), QDir::toNativeSeparators(Data.file("trip/sky.jpg")));
    // A dropped folder opens itself.
    ASSERT_TRUE(DropFiles(Form1->file1, {Data.file("trip/day")}));
    EXPECT_EQ(QDir(Form1->file1->Directory()), QDir(Data.file("trip/day")));
    EXPECT_EQ(Form1->Pictures->Count(), 0);
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

// ---- Commands used while a batch runs

class AddingWhileBatchRuns : public Adding {
protected:
    void TearDown() override {
        SetFileDialog(nullptr);
        UseDesktop(nullptr);
        Adding::TearDown();
    }

    // Runs `command` from the batch's message processing right after file `after` was
    // added, as a user's click lands between two files.
    void RunDuringBatch(int after, std::function<void()> command, QAction *batch = nullptr) {
        const QMetaObject::Connection hook = QObject::connect(
            Form5->g1, &Gauge::ProgressChanged, Form5, [after, command](int progress) {
                if (progress == after)
                    QTimer::singleShot(0, Form5, command);
            });
        (batch ? batch : Form1->N2)->trigger();
        QObject::disconnect(hook);
        EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
        ExpectBatchEnded();
    }

    QString FilePath(int file) const { return Form1->file1->FilePath(file); }
    QStringList ListPaths() const {
        QStringList paths;
        for (const PictureEntry &entry : Form1->Pictures->AllEntries())
            paths.append(entry.Path);
        return paths;
    }
    QStringList FilePaths(std::initializer_list<int> files) const {
        QStringList paths;
        for (const int file : files)
            paths.append(FilePath(file));
        return paths;
    }
};

TEST_F(AddingWhileBatchRuns, CommandsSeeEveryEntryAddedSoFar) {
    StartApp();
    Form1->show();
    ShowFolder(10, [](const QString &path) { WriteTestJpeg(path, 8, 8); });
    const QStringList all = FilePaths({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const QStringList lastSeven = all.mid(3);

    // "Очистить список": the three added before go, the other seven follow.
    RunDuringBatch(3, [] { QTest::mouseClick(Form1->CleanButton, Qt::LeftButton); });
    EXPECT_EQ(ListPaths(), lastSeven);

    // A double click adds its file after the three.
    Form1->Pictures->Clear();
    RunDuringBatch(3, [] {
        QListWidget *files = Form1->file1;
        const QPoint at = files->visualItemRect(files->item(9)).center();
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
    });
    EXPECT_EQ(ListPaths(), all.mid(0, 3) + QStringList{all[9]} + lastSeven);

    // Saving writes the three.
    Form1->Pictures->Clear();
    const QString saved = Data.file(QStringLiteral("saved.iml"));
    SetFileDialog([saved](const FileDialogRequest &) { return saved; });
    RunDuringBatch(3, [] { QTest::mouseClick(Form1->SaveButton, Qt::LeftButton); });
    EXPECT_EQ(LoadLines(saved).size(), 3);

    // Loading replaces the three; the batch goes on after the loaded entries.
    const QString twoEntries =
        Data.write(QStringLiteral("two.iml"), "/x/x.jpg|C|0\r\n/x/y.jpg|S|0\r\n");
    SetFileDialog([twoEntries](const FileDialogRequest &) { return twoEntries; });
    RunDuringBatch(3, [] { QTest::mouseClick(Form1->LoadButton, Qt::LeftButton); });
    EXPECT_EQ(ListPaths(), QStringList({"/x/x.jpg", "/x/y.jpg"}) + lastSeven);

    // "Удалить повторения" finds the first file twice.
    Form1->Pictures->ReplaceAll({PictureEntry{"a", "C", "JPG", "0", all[0]}});
    RunDuringBatch(3, [] { QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton); });
    EXPECT_EQ(ListPaths(), all);

    // Enabling exports the three.
    Form1->Pictures->Clear();
    UseDesktop(std::make_unique<AcceptingDesktop>());
    RunDuringBatch(3, [] { Form1->sp1->click(); });
    EXPECT_FALSE(Form1->sp1->isEnabled());
    EXPECT_EQ(LoadLines(ExportListPath(Form1->WindowsDir)).size(), 3);
}

TEST_F(AddingWhileBatchRuns, PlacementButtonKeepsTheListFromRepainting) {
    StartApp();
    Form1->show();
    ShowFolder(6, [](const QString &path) { WriteTestJpeg(path, 8, 8); });
    Form1->Pictures->ReplaceAll({PictureEntry{"x", "C", "JPG", "0", QStringLiteral("/x/x.jpg")}});
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bool repaintingDuringBatch = true;
    RunDuringBatch(2, [&] {
        QTest::mouseClick(Form1->Tile, Qt::LeftButton);
        repaintingDuringBatch = Form1->List1->updatesEnabled();
    });
    EXPECT_FALSE(repaintingDuringBatch);
    EXPECT_EQ(Form1->Pictures->Entry(0).Attribute, "N");
    EXPECT_EQ(Form1->Pictures->Count(), 7);
}

TEST_F(AddingWhileBatchRuns, FolderChangeLeavesTheProgressWindowToTheBatch) {
    StartApp();
    Form1->show();
    ShowFolder(6, [](const QString &path) { WriteTestJpeg(path, 8, 8); });
    Form1->Pictures->ReplaceAll({PictureEntry{"x", "C", "JPG", "0", QStringLiteral("/x/x.jpg")}});
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Form6->show();
    Form6->Dir1->SetDirectory(Data.path());
    bool progressShown = false;
    RunDuringBatch(2, [&] {
        QTest::mouseClick(Form6->SpeedButton1, Qt::LeftButton);
        progressShown = Form5->isVisible() && Form5->Animate1->IsActive();
    });
    EXPECT_TRUE(progressShown);
    EXPECT_FALSE(Form6->isVisible());
    EXPECT_EQ(Form1->Pictures->Entry(0).Path, JoinPath(Data.path(), QStringLiteral("x.jpg")));
    EXPECT_EQ(Form1->Pictures->Count(), 7);
}

TEST_F(AddingWhileBatchRuns, CancellingTheSelectedFilesKeepsThoseAdded) {
    StartApp();
    ShowFolder(8, [](const QString &path) { WriteTestJpeg(path, 8, 8); });
    for (const int file : {1, 3, 5, 7})
        Form1->file1->item(file)->setSelected(true);
    RunDuringBatch(
        2, [] { QTest::mouseClick(Form5->Button1, Qt::LeftButton); }, Form1->N3);
    ExpectRowsFor({1, 3});
    EXPECT_EQ(Form1->BatchIndex, 9);
}

TEST_F(Adding, InsAndCtrlInsAddFromTheFocusedFileList) {
    StartApp();
    ShowFolder(4);
    ShowActive(Form1);
    Form1->file1->setFocus();
    Form1->file1->item(2)->setSelected(true);
    QTest::keyClick(Form1->file1, Qt::Key_Insert);
    ExpectRowsFor({2});
    // The progress window gave the activation back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1->file1, Qt::Key_Insert, Qt::ControlModifier);
    ExpectRowsFor({2, 0, 1, 2, 3});
    // The picture list's own keys do not add.
    Form1->List1->setFocus();
    QTest::keyClick(Form1->List1, Qt::Key_Insert);
    EXPECT_EQ(Form1->Pictures->Count(), 5);
}

// Each adding command takes the attribute and the size box as the options dialog shows
// them, accepted or not, and the resolution last accepted or read.
TEST_F(Adding, CommandsUseTheDialogsLiveChoicesAndTheStoredResolution) {
    StartApp();
    // 320x240 fits three times into the stored 1024x768 (N), but would be a stretch
    // (S) against the 640x480 picked in the dialog and not accepted.
    ShowFolder(1, [](const QString &path) { WriteTestJpeg(path, 320, 240); });
    ASSERT_EQ(Form1->ResolutionWidth, 1024);
    Form4->cb1->setCurrentText(QStringLiteral("640x480"));
    const std::function<void()> commands[] = {
        [] { Form1->N2->trigger(); },
        [] {
            Form1->file1->item(0)->setSelected(true);
            Form1->N3->trigger();
        },
        [] {
            Form1->file1->setCurrentRow(0);
            Form1->file1DblClick();
        },
    };
    for (const auto &command : commands) {
        Form1->Pictures->Clear();
        Form4->b2->setChecked(true); // R
        Form4->showsize->setChecked(false);
        command();
        Form4->b1->setChecked(true); // C, with the size shown
        Form4->showsize->setChecked(true);
        command();
        Form4->showsize->setChecked(false);
        command();
        ASSERT_EQ(Form1->Pictures->Count(), 3);
        QStringList codes;
        for (const PictureEntry &entry : Form1->Pictures->AllEntries())
            codes.append(entry.Attribute);
        EXPECT_EQ(codes, QStringList({"N", "C", "C"}));
        EXPECT_EQ(Form1->Pictures->Entry(0).Size, "320x240");
        EXPECT_EQ(Form1->Pictures->Entry(1).Size, "320x240");
        EXPECT_EQ(Form1->Pictures->Entry(2).Size, "0");
    }
    EXPECT_EQ(Form1->ResolutionWidth, 1024);
}

TEST_F(Adding, HiddenFilesAreNotListed) {
    StartApp();
    WriteTestJpeg(Data.file(QStringLiteral("IMG_0001.JPG")), 8, 8);
    Data.write(QStringLiteral("._IMG_0001.JPG"), QByteArray("resource fork, not a picture"));
    Form1->file1->SetDirectory(Data.path());
    ASSERT_EQ(Form1->file1->FileCount(), 1);
    EXPECT_EQ(Form1->file1->FileName(0), "IMG_0001.JPG");
    Form1->N2->trigger();
    EXPECT_TRUE(Errors->messages.isEmpty());
    EXPECT_EQ(Form1->Pictures->Count(), 1);
}

// A list file cannot hold "|" or a line break in a path: such a file is refused with its
// name, before it is opened, and a batch stops there as at a file it cannot read.
TEST_F(Adding, NamesAListFileCannotHoldAreRefused) {
    StartApp();
    for (const QString name : {"a.jpg", "b|c.jpg", "d.jpg"})
        WriteTestJpeg(Data.file(name), 8, 8);
    Form1->file1->SetDirectory(Data.path());
    ASSERT_EQ(Form1->file1->FileName(1), "b|c.jpg");

    Form1->N2->trigger();
    ASSERT_EQ(Errors->messages.size(), 1);
    EXPECT_TRUE(Errors->last().contains(Form1->file1->FilePath(1))) << Errors->last().toStdString();
    ASSERT_EQ(Form1->Pictures->Count(), 1);
    EXPECT_EQ(Form1->Pictures->Entry(0).Name, "a");
    ExpectBatchEnded();

    // Refused by every adding command, whatever the options.
    Form4->b1->setChecked(true);
    Form4->showsize->setChecked(false);
    Form1->show();
    FileListBox *files = Form1->file1;
    const QPoint at = files->visualItemRect(files->item(1)).center();
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(Errors->messages.size(), 2);
    EXPECT_TRUE(Errors->last().contains(files->FilePath(1)));

    WriteTestJpeg(Data.file(QStringLiteral("e\nf.jpg")), 8, 8);
    files->Update();
    ASSERT_EQ(files->FileName(3), QStringLiteral("e\nf.jpg"));
    files->item(3)->setSelected(true);
    Form1->N3->trigger();
    ASSERT_EQ(Errors->messages.size(), 3);
    EXPECT_TRUE(Errors->last().contains(files->FilePath(3)));
    EXPECT_EQ(Form1->Pictures->Count(), 1);
    ExpectBatchEnded();
}
