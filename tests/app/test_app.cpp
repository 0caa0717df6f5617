/*
 * Drives the application through AppFixture. Each test starts the program with StartApp, and
 * subclasses prepare folders, files, the registry store or the environment in BeforeStart to set
 * up a particular start-up. After starting, tests work the main window's widgets directly or
 * through QTest clicks and read the shown errors from Errors. Standalone tests cover the
 * PictureList model, the Russian toolkit translations and, off Windows, the single-instance
 * hand-over through a local socket file.
 */
#include "activation/ActivationFiles.h"
#include "app/SingleInstance.h"
#include "app/Unit2.h"
#include "imaging/CursorFile.h"
#include "imaging/PictureKind.h"
#include "list/PictureList.h"
#include "list/Selection.h"
#include "list/Unit5.h"
#include "list/Unit6.h"
#include "options/Unit4.h"
#include "platform/FileRegistry.h"
#include "platform/ProgramFolders.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "viewing/Unit2_2.h"
#include "widgets/Dialogs.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QWindow>

#ifndef Q_OS_WIN
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#endif

namespace {
// Entries differ only by path; the other columns hold fixed values.
PictureEntry Entry(const QString &path) {
    return {QStringLiteral("n"), QStringLiteral("C"), QStringLiteral("JPG"), QStringLiteral("0"),
            path};
}
} // namespace

TEST(PictureList, ModelStaysConsistentThroughEdits) {
    PictureList list;
    // Fatal mode aborts at the first inconsistency in the model's signals or row counts during the
    // edits below.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    list.Append(Entry("a"));
    list.AppendMany({Entry("b"), Entry("c"), Entry("d"), Entry("e")});
    // One flag per row: rows a, c and e go, leaving b and d in order.
    list.RemoveRows({true, false, true, false, true});
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Entry(0).Path, "b");
    EXPECT_EQ(list.Entry(1).Path, "d");
    list.SetAttribute(1, "S");
    EXPECT_EQ(list.data(list.index(1, PictureList::AttributeColumn)).toString(), "S");
    EXPECT_EQ(list.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "Размер");
    list.Clear();
    EXPECT_EQ(list.rowCount(), 0);
}

class StartUp : public AppFixture {};

TEST_F(StartUp, CreatesTheWindowsAndReadsTheWindowsDirectory) {
    StartApp();
    // All five forms exist after start-up.
    ASSERT_TRUE(Form1 && Form4 && Form5 && Form2 && Form6);
    EXPECT_EQ(Form1->windowTitle(), "Pictora v4.5 :: Без названия.iml");
    EXPECT_EQ(Form1->size(), QSize(702, 480));
    EXPECT_EQ(QDir(Form1->ProgramDir), QDir(ProgramFolder()));
    EXPECT_EQ(Form1->WindowsDir, QDir::toNativeSeparators(WindowsFolder()));
    // With no state file, sp1 is enabled and sp2 disabled; StartUpEnabled checks the reverse.
    EXPECT_TRUE(Form1->sp1->isEnabled());
    EXPECT_FALSE(Form1->sp2->isEnabled());
    EXPECT_FALSE(Form1->image1->isEnabled());
    EXPECT_EQ(Form1->image1->Canvas().size(), QSize(210, 158));
    EXPECT_EQ(Form1->sp4->geometry(), QRect(360, 408, 161, 64));
    // Both screen cursors are available here; StartUpWithoutBackground removes "zoom in.cur" and
    // expects cursor 1 missing.
    EXPECT_TRUE(ScreenCursor(1).has_value());
    EXPECT_TRUE(ScreenCursor(2).has_value());
    // The program's style shows tooltips without a wake-up delay.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
    // Errors collects the messages the program showed; last() supplies the latest one for the
    // failure text.
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

// Started from a menu or a file manager: the current folder holds nothing of the program.
class StartUpElsewhere : public AppFixture {
    // The current folder becomes the test's data folder, which holds none of the program's files.
    void BeforeStart() override { QDir::setCurrent(Data.path()); }
};

TEST_F(StartUpElsewhere, FindsTheSuppliedFilesBesideTheExecutable) {
    StartApp();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(QDir(Form1->ProgramDir), QDir(ProgramFolder()));
    EXPECT_TRUE(Form1->sp1->isEnabled());
    EXPECT_FALSE(Form1->sp2->isEnabled());
    EXPECT_TRUE(ScreenCursor(1).has_value());
    // The browser shows the folder the user was in.
    EXPECT_EQ(QDir(Form1->file1->Directory()), QDir(Data.path()));
}

// An installed copy: the executable alone in <prefix>/bin, the supplied files in
// <prefix>/share/pictora, the options written to the user's configuration folder.
class StartUpInstalled : public AppFixture {
    // Lays out an install: an empty bin folder set as the executable's folder, the supplied files
    // under share/pictora, and the current folder elsewhere.
    void BeforeStart() override {
        QDir().mkpath(Data.file("prefix/bin"));
        CopySuppliedFiles(Data.file("prefix/share/pictora"));
        SetExecutableFolderOverride(Data.file("prefix/bin"));
        QDir::setCurrent(Data.path());
    }
};

TEST_F(StartUpInstalled, ReadsTheDataFolderAndWritesTheUsersFolders) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The options file is removed first, so finding it afterwards shows that this run wrote it.
    QFile::remove(config + "/options.ini");
    StartApp();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(QDir(Form1->ProgramDir), QDir(Data.file("prefix/share/pictora")));
    EXPECT_TRUE(ScreenCursor(2).has_value());
    // Clicking Form4's sp1 must write options.ini to the user's configuration folder, and to
    // neither the data folder nor the executable's.
    QTest::mouseClick(Form4->sp1, Qt::LeftButton);
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_TRUE(QFile::exists(config + "/options.ini"));
    EXPECT_FALSE(QFile::exists(Data.file("prefix/share/pictora/options.ini")));
    EXPECT_FALSE(QFile::exists(Data.file("prefix/bin/options.ini")));
    // Removed again, so later tests start without it.
    QFile::remove(config + "/options.ini");
}

class StartUpEnabled : public AppFixture {
    void BeforeStart() override {
        QDir().mkpath(WindowsFolder() + "/System");
        // A state file holding "active=2" in the System folder of the Windows folder.
        SaveLines(WindowsFolder() + "/System/Pictora.ini", {"active=2"});
    }
};

TEST_F(StartUpEnabled, StateFileEnablesDisabling) {
    // The store is seeded on first use; touching it makes the Windows folder exist.
    StartApp();
    // With that file present, sp1 is disabled and sp2 enabled.
    EXPECT_FALSE(Form1->sp1->isEnabled());
    EXPECT_TRUE(Form1->sp2->isEnabled());
}

// Also on a machine where the program is installed: its copy in the system's data
// folders is not the program under test.
class StartUpWithoutBackground : public AppFixture {
    void BeforeStart() override {
        // The background and a cursor file are removed from the program folder, and a copy of the
        // supplied files goes into a separate data folder that XDG_DATA_DIRS is pointed at.
        QFile::remove(ProgramFolder() + "/pics/fon.bmp");
        QFile::remove(ProgramFolder() + "/zoom in.cur");
        CopySuppliedFiles(Data.file("system/pictora"));
        // The variable is saved here and restored in TearDown, before the fixture's own tear-down.
        SavedDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(Data.file("system")));
    }
    void TearDown() override {
        qputenv("XDG_DATA_DIRS", SavedDataDirs);
        AppFixture::TearDown();
    }
    QByteArray SavedDataDirs;
};

TEST_F(StartUpWithoutBackground, ShowsTheErrorAndOpensWithBothButtons) {
    StartApp();
    ASSERT_TRUE(Form1);
    // Exactly one error, naming the missing background by its native path, under the program's
    // title.
    EXPECT_EQ(Errors->messages,
              QStringList({"Cannot open file " +
                           QDir::toNativeSeparators(ProgramFolder() + "/pics/fon.bmp")}));
    EXPECT_EQ(Errors->titles, QStringList({"Pictora v4.5"}));
    // Both buttons stay enabled, the Windows folder stays unknown, and cursor 1 is missing with
    // its file removed.
    EXPECT_TRUE(Form1->sp1->isEnabled());
    EXPECT_TRUE(Form1->sp2->isEnabled());
    EXPECT_TRUE(Form1->WindowsDir.isEmpty());
    EXPECT_FALSE(ScreenCursor(1).has_value());
    EXPECT_TRUE(Form4 && Form5 && Form2 && Form6);
}

// No Windows directory: a state file in the folder the program starts from is not its own.
class StartUpWithoutWindowsDirectory : public AppFixture {
    void BeforeStart() override {
        // Deletes SystemRoot from the machine's current-version key in the test's registry store,
        // leaving no Windows folder to find.
        Registry registry(RegistryStore);
        registry.SetRootKey(RootKey::LocalMachine);
        registry.OpenKey(CurrentVersionKey, false);
        registry.DeleteValue(QStringLiteral("SystemRoot"));
        registry.CloseKey();
        // A state file under the program folder's System directory, which must not be taken for
        // the program's own.
        QDir(ProgramFolder()).mkpath(QStringLiteral("System"));
        SaveLines(ProgramFolder() + "/System/Pictora.ini", {"active=2"});
    }
};

TEST_F(StartUpWithoutWindowsDirectory, LooksForTheStateFileAtTheRoot) {
    StartApp();
    EXPECT_TRUE(Form1->WindowsDir.isEmpty());
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    EXPECT_EQ(Form1->StateFilePath(), QDir::toNativeSeparators(root + "System/Pictora.ini"));
    EXPECT_EQ(ExportListPath(QString()), QDir::toNativeSeparators(root + "System/PictoraPics.ini"));
    // sp1 follows whether a state file exists at the root path, and sp2 is its opposite, whatever
    // the test machine holds there.
    EXPECT_EQ(Form1->sp1->isEnabled(), !QFile::exists(Form1->StateFilePath()));
    EXPECT_NE(Form1->sp2->isEnabled(), Form1->sp1->isEnabled());
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

class MainWindow : public AppFixture {};

TEST_F(MainWindow, CountTextFollowsTheList) {
    StartApp();
    Form1->Pictures->AppendMany({Entry("a"), Entry("b"), Entry("c")});
    EXPECT_EQ(Form1->Label2->text(), "Файлов: 3");
    // After the label is overwritten, selecting a row brings the count text back.
    Form1->Label2->setText("800x600");
    Form1->List1->selectionModel()->select(Form1->Pictures->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(Form1->Label2->text(), "Файлов: 3");
    // Removing the middle row updates the count and leaves "c" second.
    Form1->Pictures->RemoveRows({false, true, false});
    EXPECT_EQ(Form1->Label2->text(), "Файлов: 2");
    EXPECT_EQ(Form1->Pictures->Entry(1).Path, "c");
}

TEST_F(MainWindow, OptionsShowModelesslyAndExitCloses) {
    StartApp();
    Form1->show();
    // ToolButton3 opens the options without blocking the main window.
    QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_FALSE(Form4->isModal());
    EXPECT_TRUE(Form1->isEnabled());
    // Even with an unsaved entry in the list, ToolButton4 hides the main window.
    Form1->Pictures->Append(Entry("unsaved"));
    QTest::mouseClick(Form1->ToolButton4, Qt::LeftButton);
    EXPECT_FALSE(Form1->isVisible());
}

TEST_F(MainWindow, AMillionEntriesStayResponsive) {
    StartApp();
    Form1->show();
    std::vector<PictureEntry> entries(1000000, Entry("/pics/a.jpg"));
    QElapsedTimer timer;
    timer.start();
    // The timer covers replacing the list, selecting all, scrolling to the end and handling the
    // resulting events; together they must take under three seconds.
    Form1->Pictures->ReplaceAll(std::move(entries));
    Form1->List1->selectAll();
    Form1->List1->scrollToBottom();
    QApplication::processEvents();
    EXPECT_EQ(Form1->SelectedEntries().size(), 1000000u);
    // FirstSelectedEntry gives index 0, the first selected row.
    EXPECT_EQ(Form1->FirstSelectedEntry(), 0);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(Form1->Label2->text(), "Файлов: 1000000");
}

TEST_F(MainWindow, BrowserListsPicturesWithoutRegardToCase) {
    // The data folder gets pictures with mixed-case extensions, a text file, a GIF and a PNG, plus
    // a folder named like a picture.
    for (const QString name :
         {"b.jpg", "IMG_01.JPG", "a.Bmp", "notes.txt", "x.png", "c.jpeg", "d.gif", "e.HEIC"})
        Data.write(name, "x");
    QDir(Data.path()).mkdir("sub.jpg");
    StartApp();
    Form1->dir1->SetDirectory(Data.path());
    EXPECT_EQ(Form1->file1->Directory(), QDir::toNativeSeparators(Data.path()));
    QStringList listed;
    for (int i = 0; i < Form1->file1->FileCount(); ++i)
        listed << Form1->file1->FileName(i);
    // The order is by name regardless of case, so IMG_01.JPG follows c.jpeg. e.HEIC enters before
    // IMG_01.JPG, and x.png at the end, only when their kinds are built. The text file, the GIF
    // and the folder never appear.
    QStringList expected{"a.Bmp", "b.jpg", "c.jpeg", "IMG_01.JPG"};
    if (PictureKindIsBuilt(PictureKind::Heif))
        expected.insert(3, "e.HEIC");
    if (PictureKindIsBuilt(PictureKind::Png))
        expected << "x.png";
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Form1->file1->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// Run on the default offscreen screen, and by CTest on a 1366 x 768 screen at scale
// factors 1 and 2 (where the window is larger than the screen).
class MainWindowPlacement : public AppFixture {};

TEST_F(MainWindowPlacement, TheWindowAndItsBottomRowAreOnTheAvailableArea) {
    StartApp();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    // The frame must lie inside the screen's available area.
    const QRect available = Form1->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(Form1->frameGeometry()))
        << available.width() << "x" << available.height();
    // When the frame fits and the window keeps its 702 x 480 size, no scroll area is added.
    if (Form1->frameGeometry().size().boundedTo(available.size()) ==
            Form1->frameGeometry().size() &&
        Form1->size() == QSize(702, 480)) {
        // Room enough: the window's own place, unscrolled.
        EXPECT_EQ(Form1->findChild<QScrollArea *>(), nullptr);
    }
    // The three bottom-row buttons must be reachable. Each is scrolled into view where a scroll
    // area exists, then must lie inside the window and be visible.
    for (QWidget *button :
         {static_cast<QWidget *>(Form1->sp4), static_cast<QWidget *>(Form1->SpeedButton1),
          static_cast<QWidget *>(Form1->sp1)}) {
        if (auto *scroll = Form1->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(button, 0, 0);
        const QRect inWindow(button->mapTo(Form1, QPoint(0, 0)), button->size());
        EXPECT_TRUE(Form1->rect().contains(inWindow)) << button->objectName().toStdString();
        EXPECT_TRUE(button->isVisible());
    }
    const qreal scale = Form1->devicePixelRatioF();
    // On a screen at least 1366 device pixels wide at scale 1, the window keeps its designed size.
    if (available.width() * scale >= 1366 && scale == 1.0) {
        EXPECT_EQ(Form1->size(), QSize(702, 480));
    }
}

TEST_F(MainWindow, DriveBoxFollowsTheFolderList) {
    StartApp();
    Form1->show();
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    const QString root = QDir::toNativeSeparators(QDir::rootPath());
    // Home and root must differ, so the move to the root is visible.
    ASSERT_NE(home, root);
    Form1->dir1->SetDirectory(home);
    // Setting the folder list moves the drive box to the same path.
    EXPECT_EQ(Form1->drive1->Drive(), home);
    // The root chosen in the folder list, as a user double-clicks it.
    QListWidgetItem *top = Form1->dir1->item(0);
    ASSERT_EQ(top->data(Qt::UserRole).toString(), QDir::rootPath());
    const QRect rect = Form1->dir1->visualItemRect(top);
    // The click before the double click selects the item, as a user's clicks do.
    QTest::mouseClick(Form1->dir1->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(Form1->dir1->viewport(), Qt::LeftButton, {}, rect.center());
    // Both the folder list and the drive box end at the root.
    EXPECT_EQ(Form1->dir1->Directory(), root);
    EXPECT_EQ(Form1->drive1->Drive(), root);
}

TEST_F(MainWindow, OptionsAndFolderChooserStayAboveTheMainWindow) {
    StartApp();
    Form1->show();
    QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
    Form6->show();
    // Both dialogs are top-level windows whose transient parent is the main window's handle.
    for (QWidget *dialog : {static_cast<QWidget *>(Form4), static_cast<QWidget *>(Form6)}) {
        ASSERT_TRUE(dialog->isWindow());
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), Form1->windowHandle());
    }
}

TEST(ToolkitTexts, FileDialogsAndBoxesSpeakRussian) {
    const std::unique_ptr<QTranslator> texts = LoadToolkitTranslations();
    // LoadToolkitTranslations gives null when the Russian toolkit catalogue is not installed.
    ASSERT_NE(texts, nullptr) << "qtbase_ru.qm is not installed";
    QCoreApplication::installTranslator(texts.get());
    const QString replace = QCoreApplication::translate(
        "QFileDialog", "%1 already exists.\nDo you want to replace it?");
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // The translator is removed right after translating, so later tests run without it.
    QCoreApplication::removeTranslator(texts.get());
    // The translated question keeps its %1 placeholder and contains Cyrillic letters.
    EXPECT_TRUE(replace.contains(QStringLiteral("%1")));
    EXPECT_TRUE(replace.contains(QRegularExpression(QStringLiteral("[а-яА-Я]"))))
        << replace.toStdString();
    EXPECT_EQ(cancel, QStringLiteral("Отмена"));
}

#ifndef Q_OS_WIN
// The hand-over through a local socket file, as it is off Windows.
// A later start hands over only to a socket of this user's: another user's socket at the
// same name in the shared temporary folder must not keep the window from showing.
TEST(SingleInstance, HandsOverOnlyToASocketOfThisUser) {
    TempFolder folder;
    const QString path = folder.file("instance");
    // A listening Unix socket at the test's path stands in for the running copy.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray file = QFile::encodeName(path);
    // The path must fit sun_path with room for the terminating zero, which the zero-initialised
    // address provides.
    ASSERT_LT(size_t(file.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, file.constData(), size_t(file.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // A running copy that takes every request.
    std::thread running([listener] {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE.
            char request[16];
            (void)::recv(client, request, sizeof request, 0);
            (void)::send(client, "ok\n", 3, MSG_NOSIGNAL);
            ::close(client);
        }
    });
    // The socket file belongs to this user, so the hand-over succeeds.
    EXPECT_TRUE(HandOverToRunningCopy(path));
    // Only root can give the socket file to other ids; after that change the hand-over must not go
    // through.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(file.constData(), 65534, 65534), 0);
        EXPECT_FALSE(HandOverToRunningCopy(path));
    }
    ::shutdown(listener, SHUT_RDWR);
    // Joined after the listener's shutdown, which ends the loop once accept returns an error.
    running.join();
    ::close(listener);
}
#endif

#ifndef Q_OS_WIN
// The hand-over through a local socket file, as it is off Windows.
// A second log-in of the same user gets a window of its own: handing over to a copy on
// another display would raise it where this user cannot see it.
TEST(SingleInstance, EachDisplaySessionHasItsOwnCopy) {
    // DISPLAY is saved here and put back after the checks.
    const QByteArray display = qgetenv("DISPLAY");
    // Sets DISPLAY before asking for the instance name of the same program folder.
    const auto nameOn = [](const char *value) {
        qputenv("DISPLAY", value);
        return InstanceName(QStringLiteral("/opt/pictora"));
    };
    const QString first = nameOn(":1");
    // The same display gives the same name, and another display gives another name.
    EXPECT_EQ(nameOn(":1"), first);
    EXPECT_NE(nameOn(":2"), first);
    qputenv("DISPLAY", display);
    // The program folder enters the name too.
    EXPECT_NE(InstanceName(QStringLiteral("/opt/other")),
              InstanceName(QStringLiteral("/opt/pictora")));
}
#endif

#ifndef Q_OS_WIN
// The hand-over through a local socket file, as it is off Windows.
// The listening socket's file goes with the copy that made it, but not a file that a later
// copy has put in its place.
TEST(SingleInstance, TheSocketFileGoesWithItsCopyOnly) {
    TempFolder folder;
    const QString name = folder.file("instance");
    QWidget window;
    {
        // running stands for the copy; when it is destroyed at the end of the block, the socket
        // file must go too.
        QObject running;
        ListenForLaterStarts(name, &running, &window);
        ASSERT_TRUE(QFileInfo::exists(name));
    }
    EXPECT_FALSE(QFileInfo::exists(name));
    {
        QObject running;
        ListenForLaterStarts(name, &running, &window);
        // A plain file replaces the socket file and stands for another copy's; it must survive
        // running's destruction.
        ASSERT_TRUE(QFile::remove(name));
        SaveLines(name, {"another copy's"});
    }
    EXPECT_TRUE(QFileInfo::exists(name));
}
#endif
