/*
 * Tests for the platform layer, written with GoogleTest over Qt. They cover reading and writing
 * line files, path rules in both styles, error texts and integer parsing, and the guard that shows
 * a failure with the window title. They also cover a registry backed by hive files on disk, log-in
 * entries checked with desktop-file-validate and optionally launched through GIO, file locks, the
 * choice of program folders and a Unix stream's connect behaviour. Most tests make a TempFolder,
 * drive the code through its public calls and compare exact strings or folder listings. Registry
 * tests share a fixture whose NewStore makes a new backend over one folder on each call, so later
 * Registry objects see only what reached the disk. Tests that need flock, fork, a file size limit
 * or Unix sockets are compiled only off Windows or only on Linux.
 */
#ifdef PICTORA_TEST_GIO
// GIO's headers use the word "signals", which Qt defines as a macro: they come first.
#include <gio/gdesktopappinfo.h>
#endif
#include "imaging/CursorFile.h"
#include "platform/Autostart.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/FileRegistry.h"
#ifdef Q_OS_LINUX
#include "platform/LocalStream.h"
#endif
#include "platform/Paths.h"
#include "platform/ProgramFolders.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QThread>
#include <stdexcept>

#include <climits>
#include <memory>
#include <thread>
#include <vector>
#ifdef Q_OS_LINUX
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#ifndef Q_OS_WIN
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
// Key path opened with creation in the crash test; it has no leading backslash, which the case
// test shows OpenKey accepts.
const QString ProgramKeyForTest = QStringLiteral("Software\\Quillmarsh\\Pictora");
} // namespace

// --- Text files -------------------------------------------------------------------------

TEST(TextFile, LineEndsOnReading) {
    // Pairs the raw bytes of a file with the lines ParseLines must return for them.
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    // CR, LF and CRLF each end a line, and a final break adds no empty last line. LF followed by
    // CRLF, or CR followed by CR, counts as two breaks and gives an empty line between. A NUL byte
    // ends reading: "a\r\nb\0c\r\nd" yields only a and b, and a leading NUL yields nothing. The
    // (pointer, length) constructor keeps the NUL and the bytes after it.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {QByteArray("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        {QByteArray("\0abc", 4), {}},
    };
    // The hex dump names the failing case, since its bytes hold control characters that would not
    // print.
    for (const Case &c : cases)
        EXPECT_EQ(ParseLines(c.bytes), c.lines) << c.bytes.toHex().constData();
}

// Every line ends with CR LF, the last too: an empty list gives no bytes, and one empty line gives
// only the break.
TEST(TextFile, WritesCrLfAfterEveryLine) {
    EXPECT_EQ(FormatLines({}), QByteArray());
    EXPECT_EQ(FormatLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(FormatLines({"a", "b"}), QByteArray("a\r\nb\r\n"));
    // A Cyrillic path in the list format survives writing and reading back, so both directions use
    // the same text encoding.
    const QStringList russian = {QStringLiteral("D:\\Фото\\море.jpg|C|1024x768")};
    EXPECT_EQ(ParseLines(FormatLines(russian)), russian);
}

// After a save the file holds CRLF-ended lines, and LoadLines reads the same list back.
TEST(TextFile, SaveReplacesAtomicallyAndReportsFailures) {
    TempFolder folder;
    const QString path = folder.file("list.txt");
    SaveLines(path, {"one", "two"});
    EXPECT_EQ(folder.read("list.txt"), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(LoadLines(path), QStringList({"one", "two"}));

    // A folder where the file should be: the error names the path, nothing is left behind.
    QDir(folder.path()).mkdir("taken");
    // Saving onto a path that is a folder throws EFCreateError, whose message holds the full path.
    try {
        SaveLines(folder.file("taken"), {"x"});
        FAIL() << "no error";
    } catch (const EFCreateError &error) {
        EXPECT_EQ(error.message(), "Cannot create file " + folder.file("taken"));
    }
    // Loading a missing file throws EFOpenError with the path in its message.
    try {
        LoadLines(folder.file("missing.txt"));
        FAIL() << "no error";
    } catch (const EFOpenError &error) {
        EXPECT_EQ(error.message(), "Cannot open file " + folder.file("missing.txt"));
    }
    // A name as long as a name may be leaves no room for a longer temporary name.
    const QString longName = QString(250, QLatin1Char('n'));
    // The second save must replace the first even though a temporary name built from this one
    // would be too long.
    SaveLines(folder.file(longName), {"x"});
    SaveLines(folder.file(longName), {"y"});
    EXPECT_EQ(folder.read(longName), QByteArray("y\r\n"));
    // QDir::Hidden is included so a dot-named temporary left by either save would show up in the
    // listing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"list.txt", longName}));
}

// --- Paths ------------------------------------------------------------------------------

TEST(Paths, RulesForBothStyles) {
    // Short names for the two styles used in every call below.
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    // With the Windows style a drive colon also separates ("D:README" gives README). With the
    // Posix style a backslash is an ordinary character, so the whole text is the name.
    EXPECT_EQ(ExtractFileName("D:\\Фото\\море.jpg", W), "море.jpg");
    EXPECT_EQ(ExtractFileName("D:README", W), "README");
    EXPECT_EQ(ExtractFileName("/home/a/b.c.jpg", P), "b.c.jpg");
    EXPECT_EQ(ExtractFileName("a\\b.jpg", P), "a\\b.jpg");
    // The extension comes only from the last component: a dot in a folder name counts for nothing,
    // and the case of the extension is kept.
    EXPECT_EQ(ExtractFileExt("D:\\a.b\\photo", W), "");
    EXPECT_EQ(ExtractFileExt("D:\\a\\my.photo.JPG", W), ".JPG");
    EXPECT_EQ(ExtractFileExt("/a.b/photo", P), "");
    // A separator is added only when the folder lacks one at its end, and on Posix a name's own
    // leading slash is not doubled.
    EXPECT_EQ(JoinPath("C:\\", "x.jpg", W), "C:\\x.jpg");
    EXPECT_EQ(JoinPath("E:\\new", "x.jpg", W), "E:\\new\\x.jpg");
    EXPECT_EQ(JoinPath("/", "x.jpg", P), "/x.jpg");
    EXPECT_EQ(JoinPath("/new", "/x.jpg", P), "/new/x.jpg");
    // Returns the text from the last separator to the end, separator included, or an empty string
    // when there is none.
    EXPECT_EQ(LastSeparatorOn("D:\\a\\x.jpg", W), "\\x.jpg");
    EXPECT_EQ(LastSeparatorOn("x.jpg", W), "");
    // Only ASCII letters change case; the Cyrillic name stays as it was.
    EXPECT_EQ(UpperCaseAscii("море.jpg"), "море.JPG");
    // The last three characters are replaced whatever they are, so "x.jpeg" becomes "x.jbmp", not
    // "x.bmp".
    EXPECT_EQ(ReplaceLastThree("SEA.JPG", "bmp"), "SEA.bmp");
    EXPECT_EQ(ReplaceLastThree("x.jpeg", "bmp"), "x.jbmp");
}

// Each message is compared as exact text, since the program shows it to the user unchanged.
TEST(Errors, ExactTextsAndIntegerConversion) {
    EXPECT_EQ(EJpegError(53).message(), "JPEG error #53");
    EXPECT_EQ(EListError(10).message(), "List index out of bounds (10)");
    EXPECT_EQ(ERegistryError("BestWidth").message(), "Failed to set data for 'BestWidth'");
    EXPECT_EQ(EInvalidGraphic().message(), "Bitmap image is not valid");
    // Accepted forms are an optional sign, decimal digits, "$" or "0x" hex and leading zeros, over
    // the full 32-bit range from INT_MIN to INT_MAX.
    EXPECT_EQ(StrToInt("1024"), 1024);
    EXPECT_EQ(StrToInt("-5"), -5);
    EXPECT_EQ(StrToInt("$10"), 16);
    EXPECT_EQ(StrToInt("0x1f"), 31);
    EXPECT_EQ(StrToInt("-2147483648"), INT_MIN);
    EXPECT_EQ(StrToInt("2147483647"), INT_MAX);
    EXPECT_EQ(StrToInt("+007"), 7);
    // Rejected inputs include empty text, spaces on either side, fractions and exponents, and a
    // lone or doubled sign. Also rejected are a sign after "$", a bad hex digit, and values one
    // past either end of the range.
    for (const char *bad : {"", "scan", "12 ", " 12", "1.5", "99999999999", "2147483648",
                            "-2147483649", "-", "$", "--5", "$-5", "1e3", "$1g"}) {
        // ADD_FAILURE rather than FAIL, so one accepted input does not stop the loop over the
        // rest.
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(bad));
        }
    }
}

TEST(Errors, GuardShowsTheErrorWithTheTitle) {
    // The title set here is the one the guard passes along with each error it shows.
    SetApplicationTitle("Pictora v4.5");
    // Collects the messages and titles the guard would show, in place of a box on screen.
    ErrorRecorder errors;
    bool after = false;
    Guarded([&] {
        throw EFOpenError("x.bmp");
        // Never reached: the throw leaves the lambda, and the guard does not resume it.
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(errors.messages, QStringList({"Cannot open file x.bmp"}));
    EXPECT_EQ(errors.titles, QStringList({"Pictora v4.5"}));
}

// A standard exception shows its own text, but an empty text and a thrown value of any other type
// give "Unexpected error". Nothing escapes Guarded.
TEST(Errors, GuardCatchesEveryFailure) {
    ErrorRecorder errors;
    Guarded([] { throw std::runtime_error("disk on fire"); });
    Guarded([] { throw std::runtime_error(""); });
    Guarded([] { throw 42; });
    Guarded([] { throw QString("not an exception class"); });
    EXPECT_EQ(errors.messages, QStringList({"disk on fire", "Unexpected error", "Unexpected error",
                                            "Unexpected error"}));
}

// GuardedSlot returns a callable. Calling it runs the optional first step and then the member
// function, all inside the guard.
TEST(Errors, GuardedSlotRunsItsFirstStepInsideTheGuard) {
    struct Handler {
        QStringList steps;
        void Run() { steps << "handler"; }
        void Fail() { throw EFOpenError("x.bmp"); }
    };
    ErrorRecorder errors;
    Handler handler;
    // The trailing () calls the returned callable at once; without it nothing would run.
    GuardedSlot(&handler, &Handler::Run, [&] { handler.steps << "first"; })();
    GuardedSlot(&handler, &Handler::Run)();
    EXPECT_EQ(handler.steps, QStringList({"first", "handler", "handler"}));
    EXPECT_TRUE(errors.messages.isEmpty());
    // A failing first step stops the handler and is shown like the handler's own error.
    GuardedSlot(&handler, &Handler::Run, [] { throw EFOpenError("y.bmp"); })();
    GuardedSlot(&handler, &Handler::Fail)();
    // Still three steps: the handler did not run after its first step threw.
    EXPECT_EQ(handler.steps.size(), 3);
    EXPECT_EQ(errors.messages, QStringList({"Cannot open file y.bmp", "Cannot open file x.bmp"}));
}

// --- Registry store ---------------------------------------------------------------------

class RegistryStoreTest : public ::testing::Test {
protected:
    // Each test gets its own folder; the registry and autostart subfolders are only named here,
    // not created.
    TempFolder Folder;
    QString StoreFolder() const { return Folder.file("registry"); }
    QString AutostartFolder() const { return Folder.file("autostart"); }
    // A new backend on every call, so reads through it show what was stored on disk rather than
    // held in memory.
    std::shared_ptr<FileRegistryBackend> NewStore() const {
        return std::make_shared<FileRegistryBackend>(StoreFolder());
    }
};

// A fresh store is seeded on first use: SystemRoot points at the backend's WindowsFolder, which
// gets a System subfolder.
TEST_F(RegistryStoreTest, SeededOnFirstUseLikeAWindowsMachine) {
    auto store = NewStore();
    Registry registry(store);
    registry.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false));
    const QString windows = registry.ReadString("SystemRoot");
    EXPECT_EQ(windows, QDir::toNativeSeparators(store->WindowsFolder()));
    EXPECT_TRUE(QDir(windows + "/System").exists());
    EXPECT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", false));
    registry.SetRootKey(RootKey::CurrentUser);
    EXPECT_TRUE(registry.OpenKey("\\Control Panel\\Desktop", false));
    // The program's own key does not exist until something creates it.
    EXPECT_FALSE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", false));
}

TEST_F(RegistryStoreTest, PersistsAcrossInstancesWithNamesWithoutCase) {
    {
        // The inner block ends this Registry and its store before the second one opens the same
        // folder.
        Registry registry(NewStore());
        registry.SetRootKey(RootKey::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", true));
        registry.WriteString("BestWidth", "1024");
        // Value names ignore case, so this overwrites BestWidth instead of adding a second value.
        registry.WriteString("bestwidth", "800"); // the same value
        registry.CloseKey();
    }
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::LocalMachine);
    // The key path matches with different case and without a leading backslash.
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\quillmarsh\\PICTORA", false));
    EXPECT_EQ(registry.ReadString("BESTWIDTH"), "800");
    // A value that was never written reads as an empty string, not an error.
    EXPECT_EQ(registry.ReadString("BestHeight"), "");

    // Deleting a key takes its subkeys with it.
    EXPECT_TRUE(registry.DeleteKey("\\Software\\Quillmarsh"));
    EXPECT_FALSE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", false));
    EXPECT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false));
}

TEST_F(RegistryStoreTest, WritingWithoutAnOpenKeyFailsWithTheValueName) {
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::CurrentUser);
    // A failed OpenKey leaves no key open, so the following write throws ERegistryError naming the
    // value.
    EXPECT_FALSE(registry.OpenKey("\\No\\Such\\Key", false));
    try {
        registry.WriteString("Wallpaper", "x");
        FAIL() << "no error";
    } catch (const ERegistryError &error) {
        EXPECT_EQ(error.message(), "Failed to set data for 'Wallpaper'");
    }
}

// --- Log-in start -----------------------------------------------------------------------

TEST_F(RegistryStoreTest, TheStoreKeepsRunValuesAndWritesNoLogInEntry) {
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::LocalMachine);
    // A Run value is stored like any other value: its name ignores case, no autostart folder
    // appears, and DeleteValue reports that it removed it.
    ASSERT_TRUE(registry.OpenKey(RunKey, false));
    registry.WriteString("Pict4.exe", "/opt/pictora/pict4");
    EXPECT_EQ(registry.ReadString("pict4.EXE"), "/opt/pictora/pict4");
    EXPECT_FALSE(QFileInfo::exists(AutostartFolder()));
    EXPECT_TRUE(registry.DeleteValue("pict4.EXE"));
    EXPECT_EQ(registry.ReadString("Pict4.exe"), "");
}

TEST_F(RegistryStoreTest, LogInEntryIsWrittenAndRemoved) {
    // Entries are named after the value with ".desktop" added, inside the folder given here.
    Autostart autostart(AutostartFolder());
    autostart.Add("Pict4.exe", "/opt/pictora/pict4");
    const QString entry = AutostartFolder() + "/Pict4.exe.desktop";
    EXPECT_EQ(autostart.EntryPath("Pict4.exe"), entry);
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Exec quotes the program path.
    EXPECT_TRUE(text.contains("Exec=\"/opt/pictora/pict4\"")) << text.constData();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    file.close();
    autostart.Remove("Pict4.exe");
    EXPECT_FALSE(QFile::exists(entry));

    // Exact escaping in the entry text: with a "$" in the path, Exec starts with env, "%" is
    // doubled and "$" gets two backslashes before it. A backslash becomes two in TryExec but four
    // in Exec, because Exec's quoting adds a level on top of the file's string escaping.
    EXPECT_TRUE(Autostart::EntryText("x", "/opt/my $dir/100%/pict4")
                    .contains("Exec=env \"/opt/my \\\\$dir/100%%/pict4\"\n"));
    EXPECT_TRUE(Autostart::EntryText("x", "/opt/a\\b/pict4")
                    .contains("\nTryExec=/opt/a\\\\b/pict4\nExec=\"/opt/a\\\\\\\\b/pict4\"\n"));
}

// Whatever the program's folder is called, the entry is valid, the session finds the
// program through it, and skips it once the program is gone.
TEST_F(RegistryStoreTest, LogInEntryNamesAnyFolderExactly) {
    // The test is skipped, not failed, when the validator is not installed.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        SKIP_WITHOUT_SOFTWARE("desktop-file-validate is not installed");
    // Folder names with a space, "$", "%", a backslash, double and single quotes, a backtick,
    // Cyrillic letters, "#" and ";", each of which needs escaping somewhere in the entry.
    const QStringList folders = {"with space", "price $5", "100%",      "back\\slash",
                                 "say \"hi\"", "tick`s",   "Программы", "a'b #c;d"};
    TempFolder root;
    for (const QString &name : folders) {
        SCOPED_TRACE(name.toStdString());
        const QString program = root.file(name + "/pict4");
        ASSERT_TRUE(QDir().mkpath(root.file(name)));
        // The program leaves a mark beside itself when it is started.
        root.write(name + "/pict4", "#!/bin/sh\n: > \"$0.ran\"\n");
        // Owner execute permission, so the entry can start the script.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // write returns the file's full path, which is handed to the validator and to GIO.
        const QString entry =
            root.write("pict4.desktop", Autostart::EntryText("Pict4.exe", program));
        QProcess run;
        run.start(validator, {entry});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QByteArray said = run.readAllStandardOutput() + run.readAllStandardError();
        EXPECT_EQ(run.exitCode(), 0) << said.constData();
        // Output is checked as well as the exit code, so an error message with exit status 0 still
        // fails the test.
        EXPECT_FALSE(said.contains("error")) << said.constData();
#ifdef PICTORA_TEST_GIO
        // GIO parses the entry and launches it, then the loop polls every 20 ms for up to 10 s for
        // the mark, since the launch does not wait for the program.
        GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(QFile::encodeName(entry));
        ASSERT_NE(info, nullptr);
        GError *error = nullptr;
        EXPECT_TRUE(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error))
            << (error ? error->message : "");
        if (error)
            g_error_free(error);
        g_object_unref(info);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(program + ".ran") && waited.elapsed() < 10000)
            QThread::msleep(20);
        EXPECT_TRUE(QFile::exists(program + ".ran"));
        QFile::remove(program);
        // A null result shows GIO refuses the same entry once the program file is gone.
        EXPECT_EQ(g_desktop_app_info_new_from_filename(QFile::encodeName(entry)), nullptr);
#endif
    }
}

TEST_F(RegistryStoreTest, LogInEntryNamesTheProgramAndPassesTheValidator) {
    // The path holds "$", which gives Exec its env form; the validator has to accept that form
    // too.
    const QByteArray entry = Autostart::EntryText("Pict4.exe", "/opt/my $dir/pict4");
    const QString text = QString::fromUtf8(entry);
    EXPECT_TRUE(text.contains("\nName=Pictora")) << entry.constData();
    EXPECT_TRUE(text.contains("\nComment=")) << entry.constData();
    EXPECT_TRUE(text.contains("\nIcon=pictora\n")) << entry.constData();
    // The displayed name is the program's own, not the value name passed in.
    EXPECT_FALSE(text.contains("Name=Pict4.exe")) << entry.constData();
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        SKIP_WITHOUT_SOFTWARE("desktop-file-validate is not installed");
    TempFolder folder;
    const QString path = folder.write("pictora-pict4.desktop", entry);
    QProcess run;
    run.start(validator, {path});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardOutput().constData();
}

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
// Failures the program carries on after leave a warning naming the file.
TEST_F(RegistryStoreTest, FailuresCarriedOnAfterAreWarned) {
    // Static because the handler must be a capture-less lambda, which converts to the function
    // pointer QtMessageHandler needs.
    static QStringList warnings;
    warnings.clear();
    // Replaces the current handler until it is restored at the end of the test, so only warnings
    // from these two categories are collected.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            // Each layer's own category: a cursor is the imaging layer's.
            if (type == QtWarningMsg && (qstrcmp(context.category, "pictora.platform") == 0 ||
                                         qstrcmp(context.category, "pictora.imaging") == 0))
                warnings << QString::fromLatin1(context.category) + QLatin1Char(' ') + message;
        });
    // A missing cursor file and one with bad contents each warn once in the imaging category.
    LoadCursorFile(Folder.file("missing.cur"));
    LoadCursorFile(Folder.write("bad.cur", "not a cursor"));
    {
        Registry registry(NewStore());
        registry.SetRootKey(RootKey::CurrentUser);
        ASSERT_TRUE(registry.OpenKey("\\Control Panel\\Desktop", false));
        registry.WriteString("Wallpaper", "a");
        // Caps the size of written files, so the 4000-character value cannot be saved; the write
        // throws and warns naming the hive file.
        FileSizeLimit full(1000); // room for the lock file, not for the hive
        EXPECT_THROW(registry.WriteString("Wallpaper", QString(4000, QLatin1Char('b'))),
                     ERegistryError);
    }
    {
        // A log-in entry that cannot be removed keeps starting the companion.
        Autostart autostart(AutostartFolder());
        autostart.Add("Pict4.exe", "/opt/pictora/pict4");
        const QString entry = AutostartFolder() + "/Pict4.exe.desktop";
        // A non-empty folder in the entry's place, so Remove cannot delete it and has to warn.
        ASSERT_TRUE(QFile::remove(entry) && QDir().mkpath(entry + "/inside"));
        autostart.Remove("Pict4.exe");
    }
    qInstallMessageHandler(previous);
    // Exactly four warnings, in the order the failures happened above.
    ASSERT_EQ(warnings.size(), 4) << warnings.join("\n").toStdString();
    EXPECT_TRUE(warnings[0].startsWith("pictora.imaging ") && warnings[0].contains("missing.cur"));
    EXPECT_TRUE(warnings[1].startsWith("pictora.imaging ") && warnings[1].contains("bad.cur") &&
                warnings[1].contains("not a cursor file"));
    EXPECT_TRUE(warnings[2].startsWith("pictora.platform ") &&
                warnings[2].contains("HKEY_CURRENT_USER.json"));
    EXPECT_TRUE(warnings[3].contains("Pict4.exe.desktop"));
}
#endif

// A damaged hive says so, naming its file, in every call; it is never overwritten.
TEST_F(RegistryStoreTest, AnUnreadableHiveIsReportedAndNeverOverwritten) {
    auto store = NewStore();
    // Each root key has its own hive file in the store folder; this one is damaged below.
    const QString hive = store->HiveFile(RootKey::CurrentUser);
    const QString expected =
        "The registry store " + QDir::toNativeSeparators(hive) + " is damaged or cannot be read";
    ASSERT_TRUE(QDir().mkpath(StoreFolder()));
    // Three calls that each have to read the hive: opening with creation, opening without
    // creation, and deleting a key.
    const std::function<void(Registry &)> calls[] = {
        [](Registry &r) { r.OpenKey("\\Software\\Quillmarsh", true); },
        [](Registry &r) { r.OpenKey(DesktopKey, false); },
        [](Registry &r) { r.DeleteKey(DesktopKey); },
    };
    // Broken JSON, valid JSON that is not an object, and a folder standing where the file should
    // be.
    for (const QByteArray &damaged :
         {QByteArray("{ damaged"), QByteArray("[1, 2]"), QByteArray("<folder>")}) {
        SCOPED_TRACE(damaged.toStdString());
        // Clears the previous case's hive, whether it was a folder or a file.
        QDir(hive).removeRecursively();
        QFile::remove(hive);
        if (damaged == "<folder>")
            ASSERT_TRUE(QDir().mkpath(hive));
        else
            Folder.write("registry/HKEY_CURRENT_USER.json", damaged);
        // A new Registry for each call over the same store, so every call has to report the
        // damage, not only the first.
        for (const auto &call : calls) {
            Registry registry(store);
            registry.SetRootKey(RootKey::CurrentUser);
            try {
                call(registry);
                ADD_FAILURE() << "no error";
            } catch (const ERegistryStoreError &error) {
                EXPECT_EQ(error.message(), expected);
            }
        }
        if (damaged != "<folder>") {
            // The damaged bytes are still there after all three calls; the folder case has no
            // content to compare.
            EXPECT_EQ(Folder.read("registry/HKEY_CURRENT_USER.json"), damaged);
        }
    }
    // The other hive is not affected.
    Registry registry(store);
    // The LocalMachine hive is a separate file and stays usable.
    registry.SetRootKey(RootKey::LocalMachine);
    EXPECT_TRUE(registry.OpenKey(RunKey, false));
    // An empty hive holds nothing to keep: it is seeded afresh.
    QDir(hive).removeRecursively();
    Folder.write("registry/HKEY_CURRENT_USER.json", "");
    registry.SetRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(DesktopKey, false));
    registry.WriteString("Wallpaper", "/a.bmp");
    EXPECT_EQ(registry.ReadString("Wallpaper"), "/a.bmp");
}

#ifndef Q_OS_WIN
// Holds the lock with flock(), as the POSIX lock does.
// A crash between creating the lock file and writing its owner leaves it empty; one in
// the middle of a save leaves the temporary file. Neither costs the next writer anything.
TEST_F(RegistryStoreTest, WhatACrashLeavesBehindIsClearedByTheNextWriter) {
    auto store = NewStore();
    Registry registry(store);
    registry.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(RunKey, false));
    const QString hive = store->HiveFile(RootKey::LocalMachine);
    const QString hiveName = QFileInfo(hive).fileName();
    // An empty lock file and a half-written temporary with the store's prefix, as a crash would
    // leave them.
    const QString lock = Folder.write("registry/" + hiveName + ".lock", "");
    const QString leftover = Folder.write("registry/." + hiveName + ".pictora-tmp-3k9x", "{ half");
    // Users' files that only look alike are never touched.
    Folder.write("registry/" + hiveName + ".backup", "mine");
    Folder.write("registry/." + hiveName + ".tmp", "mine");
    // Both are dated five seconds back so they look abandoned; the file must be opened for writing
    // to set its time.
    const QDateTime past = QDateTime::currentDateTime().addSecs(-5);
    for (const QString &path : {lock, leftover}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(registry.OpenKey(ProgramKeyForTest, true));
    registry.WriteString("BestWidth", "800");
    // Under a second shows the empty lock was cleared rather than waited out.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(registry.ReadString("BestWidth"), "800");
    // The lock and the temporary are gone, the look-alike files remain, and the hive exists.
    EXPECT_EQ(QDir(StoreFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({"." + hiveName + ".tmp", hiveName, hiveName + ".backup"}));

    // A lock that is held, or a temporary file still being written, is waited for or left.
    QLockFile held(lock);
    ASSERT_TRUE(held.tryLock(0));
    const QString writing = Folder.write("registry/." + hiveName + ".pictora-tmp-live", "");
    QFile live(writing);
    ASSERT_TRUE(live.open(QIODevice::ReadWrite));
    // An exclusive non-blocking flock on the temporary, as a writer in the middle of a save holds
    // it.
    ASSERT_EQ(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);
    ASSERT_TRUE(live.setFileTime(past, QFileDevice::FileModificationTime));
    // Both calls return false: an aged file is not removed while a lock is held on it.
    EXPECT_FALSE(RemoveAbandonedFile(writing, 0, false));
    EXPECT_FALSE(RemoveAbandonedFile(lock, 0, false));
    held.unlock();
    // Once the lock is released the write goes through, and the temporary still under flock is
    // left in place.
    registry.WriteString("BestWidth", "640");
    EXPECT_TRUE(QFile::exists(writing));
    EXPECT_EQ(registry.ReadString("BestWidth"), "640");
}
#endif

#ifndef Q_OS_WIN
// A crash is a forked child killed with SIGKILL.
// The system lets go of the lock when its holder ends: whatever an earlier holder left in
// the file, the next one takes it at once; something that is no file there is named at once.
TEST_F(RegistryStoreTest, ALockIsTakenAtOnceWhateverACrashLeft) {
    const QString path = Folder.file("run.lock");
    // A null Bytes means no file is written; the others leave an empty file, binary bytes or text
    // in another layout.
    const struct {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {{"missing", QByteArray()},
                 {"empty", ""},
                 {"garbage", QByteArray("\x00\xff\x13 junk", 8)},
                 {"an older kind of lock", "99999\nhost\napp\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // isNull tells the missing case from "", which is empty but not null.
        if (!c.Bytes.isNull())
            Folder.write("run.lock", c.Bytes);
        QElapsedTimer timer;
        timer.start();
        FileLock lock(path);
        // Taken at once with the old contents still in the file.
        ASSERT_EQ(lock.Acquire(5000), FileLock::Result::Taken);
        EXPECT_LT(timer.elapsed(), 500);
        // Held: another holder waits, then gives up without a problem to name.
        FileLock other(path);
        EXPECT_EQ(other.Acquire(50), FileLock::Result::Busy);
        // Busy with an empty Problem tells a held lock apart from one that cannot be used.
        EXPECT_TRUE(other.Problem().isEmpty());
        lock.Release();
        EXPECT_FALSE(QFile::exists(path)); // nothing is left behind
        // After the release, a zero wait is enough to take it.
        EXPECT_EQ(other.Acquire(0), FileLock::Result::Taken);
    }

    // A holder killed while holding it costs the next one nothing.
    const pid_t child = ::fork();
    if (child == 0) {
        FileLock held(path);
        if (held.Acquire(5000) == FileLock::Result::Taken)
            ::pause();
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    QElapsedTimer waited;
    waited.start();
    // Polls every 5 ms for up to 5 s until the probe finds the lock busy, which means the child
    // holds it. A probe that takes it releases it so the child can.
    for (FileLock probe(path); waited.elapsed() < 5000; QThread::msleep(5)) {
        if (probe.Acquire(0) != FileLock::Result::Busy) {
            probe.Release();
            continue;
        }
        break;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QElapsedTimer timer;
    timer.start();
    FileLock next(path);
    EXPECT_EQ(next.Acquire(5000), FileLock::Result::Taken);
    EXPECT_LT(timer.elapsed(), 1000);
    next.Release();

    // A folder in its place: named at once, never waited on; the registry store fails its
    // write as quickly.
    ASSERT_TRUE(QDir().mkpath(path));
    timer.restart();
    FileLock folder(path);
    // A folder at the lock path fails at once with a Problem naming it, instead of waiting out the
    // 5 s.
    EXPECT_EQ(folder.Acquire(5000), FileLock::Result::Failed);
    EXPECT_EQ(folder.Problem(), "the lock file " + QDir::toNativeSeparators(path) + " is a folder");
    auto store = NewStore();
    Registry registry(store);
    registry.SetRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(DesktopKey, false));
    // The same kind of folder at the hive's lock path makes the write throw, and the timer started
    // above covers both checks.
    ASSERT_TRUE(QDir().mkpath(store->HiveFile(RootKey::CurrentUser) + ".lock"));
    EXPECT_THROW(registry.WriteString("Wallpaper", "/a.bmp"), ERegistryError);
    EXPECT_LT(timer.elapsed(), 1000);
}
#endif

TEST(ProgramFolders, BesideTheExecutableOrInTheInstalledDataFolder) {
    TempFolder root;
    const QString build = root.file("build/bin");
    const QString prefix = root.file("prefix");
    const QString system = root.file("system-data");
    const QString config = root.file("home/.config/Pictora");
    const QString documents = root.file("home/Documents");
    // A pics/fon.bmp marks a folder as one that holds the supplied files.
    const auto supply = [](const QString &folder) {
        QDir().mkpath(folder + "/pics");
        WriteTestBmp(folder + "/pics/fon.bmp", 2, 2);
    };
    supply(build);
    supply(prefix + "/share/pictora");
    supply(system + "/pictora");
    QDir().mkpath(prefix + "/bin");
    // A bin folder with no supplied files beside it and no share folder under its parent.
    QDir().mkpath(root.file("bare/bin"));
    const auto native = [](const QString &path) { return QDir::toNativeSeparators(path); };

    // A build or unpacked copy keeps everything beside the executable.
    ProgramFolders portable = DecideProgramFolders(build, {system}, config, documents);
    EXPECT_TRUE(portable.Portable);
    EXPECT_EQ(portable.Supplied, native(build));
    EXPECT_EQ(portable.Settings, native(build));
    EXPECT_EQ(portable.UserFiles, native(build));

    // Installed: its own prefix's data folder wins over the system's; writes go home.
    ProgramFolders installed = DecideProgramFolders(prefix + "/bin", {system}, config, documents);
    EXPECT_FALSE(installed.Portable);
    EXPECT_EQ(installed.Executables, native(prefix + "/bin"));
    EXPECT_EQ(installed.Supplied, native(prefix + "/share/pictora"));
    EXPECT_EQ(installed.Settings, native(config));
    EXPECT_EQ(installed.UserFiles, native(documents));

    EXPECT_EQ(DecideProgramFolders(root.file("bare/bin"), {system}, config, documents).Supplied,
              native(system + "/pictora"));
    // Nothing anywhere: the executable's folder, so the missing file is named there.
    EXPECT_EQ(DecideProgramFolders(root.file("bare/bin"), {}, config, documents).Supplied,
              native(root.file("bare/bin")));

    // Supplied files beside an executable in a folder the user cannot write.
    if (QFile(build).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner) &&
        !QFileInfo(build).isWritable()) {
        ProgramFolders readOnly = DecideProgramFolders(build, {}, config, documents);
        EXPECT_FALSE(readOnly.Portable);
        EXPECT_EQ(readOnly.Supplied, native(build));
        EXPECT_EQ(readOnly.Settings, native(config));
    }
    // Gives write permission back so TempFolder can delete the folder.
    QFile(build).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                QFileDevice::ExeOwner);
}

TEST(ProgramFolders, BrowserStartsAtPicturesWhenStartedFromAMenu) {
    TempFolder home;
    const QString pictures = home.file("Pictures");
    const QString work = home.file("work");
    QDir().mkpath(pictures);
    QDir().mkpath(work);
    const auto native = [](const QString &path) { return QDir::toNativeSeparators(path); };
    // Each case gives the current folder, the pictures folder and the folder the browser should
    // start in.
    struct Case {
        QString current, pictures, expected;
    } cases[] = {
        {work, pictures, work},                 // chosen by the user: kept
        {home.path(), pictures, pictures},      // a menu or file manager starts here
        {QDir::rootPath(), pictures, pictures}, // some session managers start here
        {home.file("gone"), pictures, pictures},
        {home.path(), home.file("no-pictures"), home.path()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrowserStartFolder(c.current, home.path(), c.pictures), native(c.expected))
            << c.current.toStdString();
}

#ifdef Q_OS_LINUX
// A listener whose queue is full takes no connection: the connection is refused when the
// time is up, not reported made, and taken as soon as the listener makes room.
TEST(LocalStream, AFullQueueIsWaitedOutNotTakenForAConnection) {
    TempFolder folder;
    LocalStream nobody;
    // Connecting to a path with no socket fails within the timeout.
    EXPECT_FALSE(nobody.Connect(folder.file("none"), 500));

    const QByteArray path = QFile::encodeName(folder.file("busy"));
    // A raw socket listening with a backlog of 0, so the queue fills after few connections; up to
    // 8 are tried below.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so the copied path keeps a terminator as long as it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Connections wait in the queue until it is full.
    std::vector<std::unique_ptr<LocalStream>> waiting;
    QElapsedTimer clock;
    for (int i = 0; i < 8; ++i) {
        waiting.push_back(std::make_unique<LocalStream>());
        // Restarted on every attempt, so the elapsed time below belongs to the last, failed
        // connect.
        clock.start();
        if (!waiting.back()->Connect(QString::fromLocal8Bit(path), 300))
            break;
    }
    ASSERT_LT(waiting.size(), 8u) << "the queue never filled";
    // The failed connect used nearly all of its 300 ms, waiting instead of failing or succeeding
    // at once.
    EXPECT_GE(clock.elapsed(), 250);
    // The stream whose connect failed cannot write.
    EXPECT_FALSE(waiting.back()->WriteAll("x", 100));

    // After 200 ms one queued connection is accepted and closed, which frees a place in the queue.
    std::thread room([listener] {
        QThread::msleep(200);
        ::close(::accept(listener, nullptr, nullptr));
    });
    LocalStream later;
    // This connect is made while the queue is full and succeeds once the thread makes room, within
    // its 3 s.
    EXPECT_TRUE(later.Connect(QString::fromLocal8Bit(path), 3000));
    // Joined before the listener is closed, since the thread uses it.
    room.join();
    ::close(listener);
}
#endif
