// Placement and selection commands, the folder change, repeated entries and list files.

#include "app/Unit2.h"
#include "list/FolderChange.h"
#include "list/ListFile.h"
#include "list/RepeatedEntries.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "widgets/Dialogs.h"
#include "widgets/FileBrowser.h"
#include "widgets/Gauge.h"
#include "widgets/SearchAnimation.h"
#include "widgets/SpeedButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

PictureEntry Entry(const QString &path, const QString &attribute = QStringLiteral("C"),
                   const QString &size = QStringLiteral("0")) {
    return ParseListLine(path + QLatin1Char('|') + attribute + QLatin1Char('|') + size);
}

QStringList Paths(const std::vector<PictureEntry> &entries) {
    QStringList paths;
    for (const PictureEntry &entry : entries)
        paths.append(entry.Path);
    return paths;
}

QStringList Attributes(const PictureList *list) {
    QStringList codes;
    for (const PictureEntry &entry : list->AllEntries())
        codes.append(entry.Attribute);
    return codes;
}

// ---------------------------------------------------------------------------------------
// List-file lines

struct LineCase {
    const char *line;
    PathStyle style;
    const char *name, *attribute, *type, *size, *path;
};

TEST(ListFileLine, ReadingRules) {
    const LineCase cases[] = {
        {"D:\\Фото\\море.jpg|C|1024x768", PathStyle::Windows, "море", "C", "JPG", "1024x768",
         "D:\\Фото\\море.jpg"},
        {"D:\\a.b.jpg|S|800x600", PathStyle::Windows, "a", "S", "JPG", "800x600", "D:\\a.b.jpg"},
        // A single "|": the size is the text after it as well.
        {"D:\\x.bmp|N", PathStyle::Windows, "x", "N", "BMP", "N", "D:\\x.bmp"},
        {"D:\\pics\\README|C|0", PathStyle::Windows, "", "C", "", "0", "D:\\pics\\README"},
        // A dot in a folder is not the name's.
        {"D:\\a.b\\README|C|0", PathStyle::Windows, "", "C", "", "0", "D:\\a.b\\README"},
        {"D:\\x.bmp|", PathStyle::Windows, "x", "", "BMP", "", "D:\\x.bmp"},
        // The character after the first "|" is taken whatever it is.
        {"D:\\x.bmp||640x480", PathStyle::Windows, "x", "|", "BMP", "640x480", "D:\\x.bmp"},
        // Text between the attribute character and the last "|" is ignored.
        {"D:\\x.bmp|CX|junk|640x480", PathStyle::Windows, "x", "C", "BMP", "640x480", "D:\\x.bmp"},
        {"C:pic.Jpg|B|0", PathStyle::Windows, "pic", "B", "JPG", "0", "C:pic.Jpg"},
        // Only a to z are turned to capitals.
        {"D:\\x.jpé|C|0", PathStyle::Windows, "x", "C", "JPé", "0", "D:\\x.jpé"},
        {"|C|0", PathStyle::Windows, "", "C", "", "0", ""},
        {"/home/u/pics/sea.jpeg|B|10x20", PathStyle::Posix, "sea", "B", "JPEG", "10x20",
         "/home/u/pics/sea.jpeg"},
        {"/home/u/a.b/readme|C|0", PathStyle::Posix, "", "C", "", "0", "/home/u/a.b/readme"},
        // A backslash is an ordinary character of a POSIX name.
        {"/m/D:\\a.b.bmp|S|1x1", PathStyle::Posix, "D:\\a", "S", "BMP", "1x1", "/m/D:\\a.b.bmp"},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        const PictureEntry entry = ParseListLine(QString::fromUtf8(c.line), c.style);
        EXPECT_EQ(entry.Name, QString::fromUtf8(c.name));
        EXPECT_EQ(entry.Attribute, QString::fromUtf8(c.attribute));
        EXPECT_EQ(entry.Type, QString::fromUtf8(c.type));
        EXPECT_EQ(entry.Size, QString::fromUtf8(c.size));
        EXPECT_EQ(entry.Path, QString::fromUtf8(c.path));
    }
}

TEST(ListFileLine, LineWithoutBarIsARangeError) {
    for (const QString &line : {QString(), QStringLiteral("D:\\x.bmp")}) {
        try {
            ParseListLine(line, PathStyle::Windows);
            ADD_FAILURE() << "no error for " << line.toStdString();
        } catch (const ERangeError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Range check error"));
        }
    }
    // One bad line spoils the whole read, wherever it stands.
    EXPECT_THROW(
        ParseListLines({QStringLiteral("a.jpg|C|0"), QString(), QStringLiteral("b.jpg|C|0")}),
        ERangeError);
}

TEST(ListFile, RoundTripAndBytes) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("list.iml"));
    const std::vector<PictureEntry> entries = {
        ParseListLine(QStringLiteral("/pics/море.jpg|C|1024x768")),
        ParseListLine(QStringLiteral("/pics/a.b.bmp|S|0")),
        ParseListLine(QStringLiteral("/pics/a.b.bmp|B|0")),
        ParseListLine(QStringLiteral("/pics/odd|x|")),
    };
    WriteListFile(path, entries);
    // The system's 8-bit form (see TextEncoding.h): UTF-8 off Windows.
    const QByteArray written = FormatLines(
        {QStringLiteral("/pics/море.jpg|C|1024x768"), QStringLiteral("/pics/a.b.bmp|S|0"),
         QStringLiteral("/pics/a.b.bmp|B|0"), QStringLiteral("/pics/odd|x|")});
    EXPECT_EQ(folder.read(QStringLiteral("list.iml")), written);
#ifndef Q_OS_WIN
    EXPECT_EQ(written, QByteArray("/pics/\xd0\xbc\xd0\xbe\xd1\x80\xd0\xb5.jpg|C|1024x768\r\n"
                                  "/pics/a.b.bmp|S|0\r\n/pics/a.b.bmp|B|0\r\n/pics/odd|x|\r\n"));
#endif
    EXPECT_EQ(ReadListFile(path), entries);

    WriteListFile(path, {});
    EXPECT_EQ(folder.read(QStringLiteral("list.iml")), QByteArray());
    EXPECT_TRUE(ReadListFile(path).empty());

    // LF endings and a last line without its end are read as well.
    folder.write(QStringLiteral("unix.iml"), "/a/x.jpg|C|1x2\n/a/y.bmp|N|0");
    EXPECT_EQ(Paths(ReadListFile(folder.file(QStringLiteral("unix.iml")))),
              QStringList({QStringLiteral("/a/x.jpg"), QStringLiteral("/a/y.bmp")}));
}

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
// A full disk in the middle of a save: the file-size limit makes the write fail even for
// a user whom permissions do not stop.
TEST(ListFile, FailedSaveLeavesOldFileWhole) {
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("list.iml"));
    const QByteArray old = "/old/a.jpg|C|0\r\n";
    folder.write(QStringLiteral("list.iml"), old);

    std::vector<PictureEntry> many;
    for (int i = 0; i < 1000; ++i)
        many.push_back(ParseListLine(QStringLiteral("/new/picture%1.jpg|S|1024x768").arg(i)));

    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &tight);
    bool failed = false;
    try {
        WriteListFile(path, many);
    } catch (const EFCreateError &error) {
        failed = true;
        EXPECT_EQ(error.message(), QStringLiteral("Cannot create file %1").arg(path));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(folder.read(QStringLiteral("list.iml")), old);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.iml")});
}
#endif

// ---------------------------------------------------------------------------------------
// Repeated entries

// The plain way: compare every pair, keep the upper one.
std::vector<bool> RepeatedByComparison(const std::vector<PictureEntry> &entries) {
    std::vector<bool> repeated(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = 0; j < i && !repeated[i]; ++j)
            repeated[i] = entries[j].Path == entries[i].Path;
    return repeated;
}

QStringList Survivors(const QStringList &paths) {
    std::vector<PictureEntry> entries;
    for (const QString &path : paths)
        entries.push_back(Entry(path));
    const std::vector<bool> repeated = RepeatedEntryFlags(entries);
    QStringList kept;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!repeated[i])
            kept.append(entries[i].Path);
    return kept;
}

TEST(RepeatedEntries, KeepsFirstOccurrenceInOrder) {
    const QString a = QStringLiteral("C:\\Pics\\sea.bmp"), b = QStringLiteral("C:\\Pics\\b.jpg"),
                  c = QStringLiteral("C:\\Pics\\c.jpg");
    const struct {
        QStringList in, out;
    } cases[] = {
        {{}, {}},
        {{a}, {a}},
        {{a, a, a}, {a}},
        {{a, b, a, b}, {a, b}},
        {{a, b, c}, {a, b, c}},
        {{c, a, c, b, a}, {c, a, b}},
        // Letter case makes a different path, though the file is the same.
        {{a, QStringLiteral("c:\\pics\\SEA.BMP")}, {a, QStringLiteral("c:\\pics\\SEA.BMP")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Survivors(c.in), c.out) << c.in.join(QLatin1Char(' ')).toStdString();
}

TEST(RepeatedEntries, SameAsPairwiseComparison) {
    QRandomGenerator random(6);
    std::vector<PictureEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back(Entry(QStringLiteral("/p/%1.jpg").arg(random.bounded(700))));
    EXPECT_EQ(RepeatedEntryFlags(entries), RepeatedByComparison(entries));
}

// ---------------------------------------------------------------------------------------
// Folder change

TEST(FolderChange, KeepsFileNameUnderNewFolder) {
    const struct {
        PathStyle style;
        const char *path, *folder, *result;
    } cases[] = {
        {PathStyle::Windows, "D:\\a\\x.jpg", "E:\\new", "E:\\new\\x.jpg"},
        {PathStyle::Windows, "D:\\b\\y.bmp", "E:\\new", "E:\\new\\y.bmp"},
        {PathStyle::Windows, "D:\\a\\x.jpg", "E:\\", "E:\\x.jpg"},
        {PathStyle::Windows, "D:\\x.jpg", "E:\\new", "E:\\new\\x.jpg"},
        {PathStyle::Windows, "x.jpg", "E:\\new", "E:\\new\\x.jpg"},
        {PathStyle::Windows, "D:x.jpg", "E:\\new", "E:\\new\\x.jpg"},
        {PathStyle::Posix, "/a/b/x.jpg", "/new", "/new/x.jpg"},
        {PathStyle::Posix, "/a/x.jpg", "/", "/x.jpg"},
        {PathStyle::Posix, "x.jpg", "/new", "/new/x.jpg"},
        // A backslash is part of a POSIX name.
        {PathStyle::Posix, "/m/D:\\a\\x.jpg", "/new", "/new/D:\\a\\x.jpg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeFolder(QString::fromUtf8(c.path), QString::fromUtf8(c.folder), c.style),
                  QString::fromUtf8(c.result))
            << c.path << " to " << c.folder;
}

// ---------------------------------------------------------------------------------------
// The commands in the running program

class ListCommands : public AppFixture {
protected:
    void Start() {
        StartApp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }

    // Entries named by letters, with their placement codes.
    void Fill(const QString &codes) {
        std::vector<PictureEntry> entries;
        for (int i = 0; i < codes.size(); ++i)
            entries.push_back(Entry(Native(QStringLiteral("/pics/%1.jpg").arg(QChar(u'a' + i))),
                                    QString(codes[i])));
        Form1->Pictures->ReplaceAll(entries);
    }
    static QString Native(const QString &path) { return QDir::toNativeSeparators(path); }

    void Select(std::initializer_list<int> rows) {
        QItemSelectionModel *selection = Form1->List1->selectionModel();
        selection->clearSelection();
        for (const int row : rows)
            selection->select(Form1->Pictures->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void ClickEntry(int row) {
        const QRect rect = Form1->List1->visualRect(Form1->Pictures->index(row, 0));
        QTest::mouseClick(Form1->List1->viewport(), Qt::LeftButton, {}, rect.center());
    }

    QStringList ListPaths() const { return Paths(Form1->Pictures->AllEntries()); }

    void FocusList(QWidget *widget) {
        Form1->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
        widget->setFocus();
        ASSERT_TRUE(widget->hasFocus());
    }
};

TEST_F(ListCommands, PlacementGoesToSelectedEntriesOnly) {
    Start();
    Fill(QStringLiteral("CCCCC"));
    Select({1, 3});
    QTest::mouseClick(Form1->Stretch, Qt::LeftButton);
    EXPECT_EQ(Attributes(Form1->Pictures), QStringList({"C", "S", "C", "S", "C"}));
    EXPECT_TRUE(Form1->Stretch->Down());

    // Pressing the button that is down raises it and still writes its code.
    Form1->Center->SetDown(true);
    QTest::mouseClick(Form1->Center, Qt::LeftButton);
    EXPECT_FALSE(Form1->Center->Down());
    EXPECT_EQ(Attributes(Form1->Pictures), QStringList({"C", "C", "C", "C", "C"}));

    // Without a selection the button comes up again and nothing changes.
    Select({});
    QTest::mouseClick(Form1->Tile, Qt::LeftButton);
    EXPECT_FALSE(Form1->Tile->Down());
    EXPECT_EQ(Attributes(Form1->Pictures), QStringList({"C", "C", "C", "C", "C"}));
}

TEST_F(ListCommands, ClickShowsCodeOnButtonsAndPathAsHint) {
    Start();
    Fill(QStringLiteral("CNBx"));
    ClickEntry(1);
    EXPECT_TRUE(Form1->Tile->Down());
    EXPECT_FALSE(Form1->Center->Down() || Form1->Stretch->Down() || Form1->Best->Down());
    EXPECT_EQ(Form1->List1->toolTip(), Native(QStringLiteral("/pics/b.jpg")));

    ClickEntry(2);
    EXPECT_TRUE(Form1->Best->Down());
    EXPECT_FALSE(Form1->Tile->Down());

    // A code that is no placement leaves the buttons alone.
    ClickEntry(3);
    EXPECT_TRUE(Form1->Best->Down());
    EXPECT_EQ(Form1->List1->toolTip(), Native(QStringLiteral("/pics/d.jpg")));
}

TEST_F(ListCommands, DelRemovesSelectedEntriesOnlyFromTheList) {
    Start();
    Fill(QStringLiteral("CNSBC"));
    Select({0, 2, 4});

    // In the file list Del is the file command; the picture list stays.
    FocusList(Form1->file1);
    QTest::keyClick(Form1->file1, Qt::Key_Delete);
    EXPECT_EQ(Form1->Pictures->Count(), 5);

    FocusList(Form1->List1);
    Select({0, 2, 4});
    QTest::keyClick(Form1->List1, Qt::Key_Delete);
    ASSERT_EQ(Form1->Pictures->Count(), 2);
    EXPECT_EQ(ListPaths(), QStringList({Native("/pics/b.jpg"), Native("/pics/d.jpg")}));
    EXPECT_EQ(Attributes(Form1->Pictures), QStringList({"N", "B"}));
    EXPECT_EQ(Form1->Pictures->Entry(1).Name, QStringLiteral("d"));
}

TEST_F(ListCommands, CleanEmptiesListAndNamesItUntitled) {
    Start();
    Fill(QStringLiteral("CN"));
    Form1->setWindowTitle(QStringLiteral("Pictora v4.5 :: a.iml"));
    QTest::mouseClick(Form1->CleanButton, Qt::LeftButton);
    EXPECT_EQ(Form1->Pictures->Count(), 0);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: Без названия.iml"));

    // An empty list is left as it is, caption included.
    Form1->setWindowTitle(QStringLiteral("Pictora v4.5 :: a.iml"));
    QTest::mouseClick(Form1->CleanButton, Qt::LeftButton);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: a.iml"));
}

TEST_F(ListCommands, RemoveRepeatedKeepsUpperEntry) {
    Start();
    std::vector<PictureEntry> entries = {
        Entry(Native("/p/sea.bmp"), "C"), Entry(Native("/p/b.jpg"), "N"),
        Entry(Native("/p/sea.bmp"), "S"), Entry(Native("/p/SEA.bmp"), "B")};
    Form1->Pictures->ReplaceAll(entries);
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(Form1->Pictures->AllEntries(),
              std::vector<PictureEntry>({entries[0], entries[1], entries[3]}));
}

TEST_F(ListCommands, RemoveRepeatedKeepsTheSelectionAndTheViewOfTheOthers) {
    Start();
    // Every third entry repeats the one before it.
    std::vector<PictureEntry> entries;
    for (int i = 0; i < 90; ++i)
        entries.push_back(Entry(Native(QStringLiteral("/p/%1.jpg").arg(i % 3 == 2 ? i - 1 : i))));
    Form1->Pictures->ReplaceAll(entries);
    Select({4, 5, 6, 40, 41, 89});
    Form1->List1->selectionModel()->setCurrentIndex(Form1->Pictures->index(40, 0),
                                                    QItemSelectionModel::NoUpdate);
    Form1->List1->scrollTo(Form1->Pictures->index(30, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const auto topPath = [] {
        return Form1->Pictures->Entry(Form1->List1->indexAt(QPoint(0, 0)).row()).Path;
    };
    const QString top = topPath();
    ASSERT_EQ(top, Native("/p/30.jpg"));

    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(Form1->Pictures->Count(), 60);
    QStringList selected;
    for (const int row : Form1->SelectedEntries())
        selected.append(Form1->Pictures->Entry(row).Path);
    // 5 and 41 were repeats; 89 repeated 88.
    EXPECT_EQ(selected, QStringList({Native("/p/4.jpg"), Native("/p/6.jpg"), Native("/p/40.jpg")}));
    EXPECT_EQ(Form1->Pictures->Entry(Form1->List1->currentIndex().row()).Path, Native("/p/40.jpg"));
    EXPECT_EQ(topPath(), top);
}

TEST_F(ListCommands, FolderChangeRewritesSelectedPaths) {
    Start();
    const QString first = Native(Data.path() + "/first"), root = QDir::rootPath();
    QDir().mkpath(first);
    Form1->Pictures->ReplaceAll({Entry(Native("/a/x.jpg"), "C", "10x10"), Entry(Native("/a/k.jpg")),
                                 Entry(Native("/b/y.bmp"), "S")});

    // Ctrl+C with nothing selected does not open the chooser.
    FocusList(Form1->List1);
    Select({});
    QTest::keyClick(Form1->List1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(Form6->isVisible());

    Select({0, 2});
    QTest::keyClick(Form1->List1, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Form6->isVisible());
    Form6->Dir1->SetDirectory(first);
    Form5->g1->SetProgress(1);
    QTest::mouseClick(Form6->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(ListPaths(), QStringList({JoinPath(first, "x.jpg"), Native("/a/k.jpg"),
                                        JoinPath(first, "y.bmp")}));
    EXPECT_EQ(Form1->Pictures->Entry(0).Size, QStringLiteral("10x10"));
    EXPECT_EQ(Form1->Pictures->Entry(2).Name, QStringLiteral("y"));
    EXPECT_FALSE(Form6->isVisible());
    EXPECT_FALSE(Form5->isVisible());
    EXPECT_FALSE(Form5->Animate1->IsActive());
    EXPECT_EQ(Form5->g1->Progress(), 0);
    EXPECT_EQ(Form5->g1->MaxValue(), 2);

    // The chooser reopens where it was left; cancelling changes nothing.
    Select({1});
    QTest::keyClick(Form1->List1, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Form6->isVisible());
    EXPECT_EQ(Form6->Dir1->Directory(), first);
    Form6->Dir1->SetDirectory(root);
    QTest::mouseClick(Form6->SpeedButton2, Qt::LeftButton);
    EXPECT_FALSE(Form6->isVisible());
    EXPECT_EQ(Form1->Pictures->Entry(1).Path, Native("/a/k.jpg"));

    // A folder whose name the list file cannot hold is refused for every entry, and the
    // chooser stays open for another one.
    const QString piped = Native(Data.path() + "/a|b");
    QDir().mkpath(piped);
    Select({0, 1});
    Form1->N6->trigger();
    Form6->Dir1->SetDirectory(piped);
    QTest::mouseClick(Form6->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(Errors->messages,
              QStringList("Путь не изменён: в пути «" + JoinPath(piped, "x.jpg") +
                          "» есть «|» или перевод строки, а файл списка такой путь не сохранит."));
    EXPECT_EQ(ListPaths(), QStringList({JoinPath(first, "x.jpg"), Native("/a/k.jpg"),
                                        JoinPath(first, "y.bmp")}));
    EXPECT_TRUE(Form6->isVisible());
    Errors->messages.clear();
    Form6->Dir1->SetDirectory(root);
    QTest::mouseClick(Form6->SpeedButton2, Qt::LeftButton);
    Select({1});

    // The root gets no second separator.
    Form1->N6->trigger();
    QTest::mouseClick(Form6->SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(Form1->Pictures->Entry(1).Path, JoinPath(QDir::toNativeSeparators(root), "k.jpg"));
    EXPECT_EQ(Form1->Pictures->Entry(1).Path.count(QDir::separator()), 1);
}

class ListFileCommands : public ListCommands {
protected:
    // Answers every file dialog with `answer`, keeping what was asked.
    void Answer(const QString &answer) {
        SetFileDialog([this, answer](const FileDialogRequest &request) {
            Asked.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        SetFileDialog(nullptr);
        ListCommands::TearDown();
    }
    std::vector<FileDialogRequest> Asked;
};

TEST_F(ListFileCommands, SaveAndLoadRoundTrip) {
    Start();
    Fill(QStringLiteral("CNSB"));
    Form1->Pictures->SetSize(2, QStringLiteral("800x600"));
    const std::vector<PictureEntry> saved = Form1->Pictures->AllEntries();
    const QString path = Data.file(QStringLiteral("Мои.iml"));

    Answer(path);
    QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].DialogKind, FileDialogRequest::Save);
    EXPECT_EQ(Asked[0].InitialDir, Form1->ProgramDir);
    EXPECT_EQ(Asked[0].Filter, QStringLiteral("Файлы списка (*.iml)|*.IML"));
    EXPECT_EQ(Asked[0].DefaultExt, QStringLiteral("iml"));
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: Мои.iml"));
    EXPECT_EQ(LoadLines(path).value(2), Native("/pics/c.jpg") + QStringLiteral("|S|800x600"));

    QTest::mouseClick(Form1->CleanButton, Qt::LeftButton);
    QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1].DialogKind, FileDialogRequest::Open);
    EXPECT_EQ(Asked[1].InitialDir, Form1->ProgramDir);
    EXPECT_EQ(Form1->Pictures->AllEntries(), saved);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: Мои.iml"));
    EXPECT_TRUE(Errors->messages.isEmpty());

    // An empty list saves as an empty file, which loads as an empty list.
    QTest::mouseClick(Form1->CleanButton, Qt::LeftButton);
    Answer(Data.file(QStringLiteral("empty.iml")));
    QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    EXPECT_EQ(Data.read(QStringLiteral("empty.iml")), QByteArray());
    Fill(QStringLiteral("C"));
    QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    EXPECT_EQ(Form1->Pictures->Count(), 0);
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: empty.iml"));
}

TEST_F(ListFileCommands, FailedLoadKeepsListAndCaption) {
    Start();
    Fill(QStringLiteral("CN"));
    const std::vector<PictureEntry> before = Form1->Pictures->AllEntries();
    const QString caption = QStringLiteral("Pictora v4.5 :: before.iml");
    Form1->setWindowTitle(caption);
    auto unchanged = [&] {
        EXPECT_EQ(Form1->Pictures->AllEntries(), before);
        EXPECT_EQ(Form1->windowTitle(), caption);
    };

    // A malformed line anywhere: its error, and nothing lost.
    Answer(Data.write(QStringLiteral("bad.iml"), "/x/a.jpg|C|0\r\n\r\n/x/b.jpg|C|0\r\n"));
    QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    EXPECT_EQ(Errors->messages, QStringList{QStringLiteral("Range check error")});
    unchanged();

    // Cancelled, or a name that does not exist: nothing happens and nothing is shown.
    for (const QString &answer : {QString(), Data.file(QStringLiteral("missing.iml"))}) {
        Answer(answer);
        QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    }
    EXPECT_EQ(Errors->messages.size(), 1);
    unchanged();
}

// A path with "|" or a line break (a folder change can make one) would load back as
// another path: the list is not saved, and an older file stays as it was.
TEST_F(ListFileCommands, PathsAListFileCannotHoldAreNotSaved) {
    Start();
    const QString path = Data.write(QStringLiteral("old.iml"), "/pics/old.jpg|C|0\r\n");
    Answer(path);
    for (const QString bad : {"/a|b/x.jpg", "/a\nb/x.jpg", "/a\rb/x.jpg"}) {
        PictureEntry unlistable = Entry(Native("/pics/x.jpg"));
        unlistable.Path = Native(bad);
        Form1->Pictures->ReplaceAll({Entry(Native("/pics/a.jpg")), unlistable});
        QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
        EXPECT_TRUE(Errors->last().contains(Native(bad))) << Errors->last().toStdString();
        EXPECT_EQ(Data.read(QStringLiteral("old.iml")), QByteArray("/pics/old.jpg|C|0\r\n"));
        EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
    }
    EXPECT_EQ(Errors->messages.size(), 3);
}

// Plays the user at the real file dialog: at each showing types the next name and
// presses Enter (or cancels when no name is left), and answers every message box with
// the next answer, keeping its text.
class DialogUser : public QObject {
public:
    DialogUser(QStringList names, QList<QMessageBox::StandardButton> answers)
        : Names(std::move(names)), Answers(std::move(answers)) {
        connect(&Timer, &QTimer::timeout, this, &DialogUser::Act);
        Timer.start(20);
    }
    QStringList Boxes;
    int Showings = 0;

private:
    QStringList Names;
    QList<QMessageBox::StandardButton> Answers;
    QTimer Timer;
    QPointer<QWidget> Current;

    void Act() {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            Boxes.append(box->text());
            const auto answer = Answers.isEmpty() ? QMessageBox::No : Answers.takeFirst();
            if (QAbstractButton *button = box->button(answer))
                button->click();
            else
                box->reject();
            Current = nullptr; // the dialog shows again after a box
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && dialog != Current) {
            Current = dialog;
            ++Showings;
            if (Names.isEmpty()) {
                dialog->reject();
                return;
            }
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            edit->setText(Names.takeFirst());
            // Pressed after this tick: a question it raises must find the timer free.
            QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
        }
    }
};

TEST_F(ListFileCommands, SavingAsksAboutTheNameReallyWritten) {
    Start();
    Fill(QStringLiteral("CN"));
    const QString existing = JoinPath(Form1->ProgramDir, QStringLiteral("X.iml"));
    QFile::remove(existing);
    ASSERT_TRUE(QFile::copy(Data.write(QStringLiteral("x"), "/old.jpg|C|0\r\n"), existing));

    {
        // "X" writes X.iml: declining keeps it, and the dialog stays for another name.
        DialogUser user({QStringLiteral("X")}, {QMessageBox::No});
        QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
        ASSERT_EQ(user.Boxes.size(), 1);
        EXPECT_TRUE(user.Boxes[0].contains(QStringLiteral("X.iml"))) << user.Boxes[0].toStdString();
        EXPECT_EQ(user.Showings, 2);
        EXPECT_EQ(LoadLines(existing), QStringList{"/old.jpg|C|0"});
        EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
    }
    {
        DialogUser user({QStringLiteral("X")}, {QMessageBox::Yes});
        QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
        EXPECT_EQ(user.Boxes.size(), 1);
        EXPECT_EQ(LoadLines(existing).size(), 2);
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: X.iml"));
    }
    {
        // A new name is written without a question.
        DialogUser user({QStringLiteral("Новый")}, {});
        QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
        EXPECT_TRUE(user.Boxes.isEmpty());
        EXPECT_EQ(LoadLines(JoinPath(Form1->ProgramDir, QStringLiteral("Новый.iml"))).size(), 2);
    }
    EXPECT_TRUE(Errors->messages.isEmpty());
}

TEST_F(ListFileCommands, LoadingAMissingNameShowsNothing) {
    Start();
    Fill(QStringLiteral("CN"));
    const std::vector<PictureEntry> before = Form1->Pictures->AllEntries();
    DialogUser user({QStringLiteral("нет такого")}, {});
    QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    EXPECT_EQ(user.Showings, 1);
    EXPECT_TRUE(user.Boxes.isEmpty()) << user.Boxes.join(" ").toStdString();
    EXPECT_EQ(Form1->Pictures->AllEntries(), before);
    EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
    EXPECT_TRUE(Errors->messages.isEmpty());
}

#ifndef Q_OS_WIN
// A socket file stands for a file that cannot be opened.
// A file that is there but cannot be opened, whoever the user is: a socket.
TEST_F(ListFileCommands, UnopenableFileKeepsListAndCaption) {
    Start();
    Fill(QStringLiteral("CN"));
    const std::vector<PictureEntry> before = Form1->Pictures->AllEntries();
    const QString socketPath = Data.file(QStringLiteral("socket.iml"));
    const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketHandle, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(socketHandle, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);

    Answer(socketPath);
    QTest::mouseClick(Form1->LoadButton, Qt::LeftButton);
    ::close(socketHandle);
    EXPECT_EQ(Errors->messages, QStringList{QStringLiteral("Cannot open file %1").arg(socketPath)});
    EXPECT_EQ(Form1->Pictures->AllEntries(), before);
    EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
}
#endif

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
TEST_F(ListFileCommands, FailedSaveKeepsCaptionAndShowsError) {
    Start();
    Fill(QStringLiteral("C"));
    const QString target = Data.file(QStringLiteral("no/such/folder/list.iml"));
    Answer(target);
    QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    EXPECT_EQ(Errors->messages, QStringList{QStringLiteral("Cannot create file %1").arg(target)});
    EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);

    // Cancelled: nothing written, caption kept.
    Answer(QString());
    QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
    EXPECT_EQ(Errors->messages.size(), 1);

    // A disk too full for even a one-line list: the error, and the file as it was.
    const QByteArray old = "/old/a.jpg|C|0\r\n";
    const QString full = Data.write(QStringLiteral("full.iml"), old);
    Answer(full);
    {
        FileSizeLimit limit(8);
        QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    }
    EXPECT_EQ(Errors->messages.value(1), QStringLiteral("Cannot create file %1").arg(full));
    EXPECT_EQ(Form1->windowTitle(), UntitledListCaption);
    EXPECT_EQ(Data.read(QStringLiteral("full.iml")), old);
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("full.iml")});
}
#endif

#ifndef Q_OS_WIN
// POSIX permissions make the folder; Windows keeps access lists instead.
// A folder where the user may change the list but not create files: the list is saved
// over the old one where it stands.
TEST_F(ListFileCommands, SavesIntoAFolderThatForbidsNewFiles) {
    Start();
    Fill(QStringLiteral("CN"));
    ASSERT_TRUE(QDir().mkpath(Data.file(QStringLiteral("shared"))));
    const QString path = Data.write(QStringLiteral("shared/list.iml"), "/old/a.jpg|C|0\r\n");
    QFile::setPermissions(Data.path(), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(path, QFileDevice::Permissions(0x6666));
    QFile::setPermissions(Data.file(QStringLiteral("shared")), QFileDevice::Permissions(0x5555));
    Answer(path);
    // Root passes every permission check: the save then runs as another user.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    QTest::mouseClick(Form1->SaveButton, Qt::LeftButton);
    if (asRoot) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    QFile::setPermissions(Data.file(QStringLiteral("shared")), QFileDevice::Permissions(0x7700));
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Pictora v4.5 :: list.iml"));
    EXPECT_EQ(ReadListFile(path), Form1->Pictures->AllEntries());
}
#endif

} // namespace
