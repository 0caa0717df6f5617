/*
 * Tests of the companion that runs at each log-in to show the next picture of the exported list.
 * The first tests cover reading the list line by line and splitting a line into a path and a
 * placement. The tests built on CompanionFixture enable through the program's own form with
 * EnableWith, then call RunCompanion once per simulated log-in. Each run is checked against the
 * registry store, the rotation position, the state file and the bitmap folder. Disable and
 * ExpectAllRemoved then check the undo, and one test starts the real pict4 binary in a temporary
 * home instead.
 */
#include "activation/LineReader.h"
#include "app/Unit2.h"
#include "companion/Companion.h"
#include "companion/Excerpt.h"
#include "CompanionFixture.h"
#include "desktop/Desktop.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "platform/PerUserRegistry.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QToolButton>

#include <functional>

// Every input must give the same lines through LineReader as ParseLines gives for the whole
// buffer: lone CR, CRLF, CR before CRLF, NUL bytes, trailing empty lines and a very long run of
// empty lines.
TEST(LineReader, ReadsLinesAsWholeFileReadingDoes) {
    // 65535 bytes of 'x' put the '\r' as the last byte of the first 64 KiB and the '\n' as the
    // first byte after it, so a line break split across that boundary is covered.
    const QByteArray chunkEdge = QByteArray(64 * 1024 - 1, 'x') + "\r\ny";
    // Literals built from a plain const char* end at the first NUL byte, while
    // QByteArray("a\r\n\0b", 5) passes its length, so that NUL stays in the data.
    const QByteArray inputs[] = {
        "",
        "a",
        "a\r\n",
        "a\rb\nc\r\nd",
        "\r\n\r\n",
        "\r",
        "a\r\r\nb",
        "a\0b\r\n",
        QByteArray("a\r\n\0b", 5),
        "a\r\n\n",
        chunkEdge,
        QByteArray(200000, '\n'),
    };
    // Taken by value because QBuffer needs a non-const QByteArray to point at; each case gets its
    // own copy.
    for (QByteArray bytes : inputs) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        LineReader reader(buffer);
        QStringList read;
        QByteArray line;
        // Lines are turned into QStrings the same way so they can be compared with the QStringList
        // from ParseLines.
        while (reader.Next(line))
            read << QString::fromLocal8Bit(line);
        // Only the first 20 bytes go into a failure message, which keeps the 200000-newline case
        // readable.
        EXPECT_EQ(read, ParseLines(bytes)) << bytes.left(20).toStdString();
        // Again from the start, as the companion does when it wraps round.
        EXPECT_EQ(CountLines(reader), ParseLines(bytes).size());
    }
}

// With a limit of 100, the 1000-byte first line comes back cut to its first 100 bytes and flagged.
// The rest of it is not returned as a line of its own, and the flag is cleared for the next line.
TEST(LineReader, CutsLinesPastTheLimit) {
    QByteArray bytes = QByteArray(1000, 'p') + "|C\r\nshort|N\r\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The second argument is the longest line, in bytes, that the reader returns whole.
    LineReader reader(buffer, 100);
    QByteArray line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_TRUE(reader.TooLong());
    // The cut drops the "|C" at the end, so a too-long line loses its placement.
    EXPECT_EQ(line, QByteArray(100, 'p'));
    ASSERT_TRUE(reader.Next(line));
    EXPECT_FALSE(reader.TooLong());
    // The bytes left over from the long line are skipped up to its CRLF, so the next call yields
    // the following line.
    EXPECT_EQ(line, "short|N");
    EXPECT_FALSE(reader.Next(line));
}

// Windows-style lines split at the first '|' ("S|junk" stays whole as the attribute), and
// POSIX-style lines split at the last '|' (a '|' inside "/p/a|b.jpg" stays in the path). A line
// with no '|', a blank line, or an empty path is unusable, but an empty attribute is allowed.
TEST(ExportedLine, TakesPathAndPlacementApart) {
    const struct {
        QString Line;
        PathStyle Style;
        QString Path, Attribute;
        bool Usable;
    } cases[] = {
        {"D:\\Фото\\море.jpg|S", PathStyle::Windows, "D:\\Фото\\море.jpg", "S", true},
        {"D:\\a.jpg|", PathStyle::Windows, "D:\\a.jpg", "", true},
        {"D:\\a.jpg|S|junk", PathStyle::Windows, "D:\\a.jpg", "S|junk", true},
        {"/p/a|b.jpg|C", PathStyle::Posix, "/p/a|b.jpg", "C", true},
        {"", PathStyle::Posix, "", "", false},
        {"   ", PathStyle::Windows, "", "", false},
        {"/p/a.jpg", PathStyle::Posix, "", "", false},
        {"|C", PathStyle::Windows, "", "C", false},
    };
    for (const auto &c : cases) {
        const ExportedLine line = ParseExportedLine(c.Line, c.Style);
        // An empty Problem means the line can be used; path and attribute are only compared for
        // usable lines.
        EXPECT_EQ(line.Problem.isEmpty(), c.Usable) << c.Line.toStdString();
        if (c.Usable) {
            EXPECT_EQ(line.Path, c.Path);
            EXPECT_EQ(line.Attribute, c.Attribute);
        }
    }
    // 5000 characters become the first 120 plus "… (5000 characters)", which is 19 characters
    // long, for 139 in all.
    EXPECT_EQ(Excerpt(QString(5000, 'x')).size(), 120 + QString("… (5000 characters)").size());
}

// An empty subclass so that these TEST_F cases are named Companion.
class Companion : public CompanionFixture {};

TEST_F(Companion, EachLogInShowsTheNextPictureThatCanBeShown) {
    WriteTestJpeg(Data.file("good.jpg"), 60, 40);
    WriteTestBmp(Data.file("good.bmp"), 30, 20);
    Data.write("damaged.jpg", JpegWithoutQuantTables(Data.read("good.jpg")));
    const QStringList lines = {
        Data.file("good.jpg") + "|S",    // 1
        Data.file("missing.jpg") + "|C", // 2
        Data.file("damaged.jpg") + "|S", // 3
        "",                              // 4
        Data.file("good.bmp"),           // 5: no placement
        Data.file("missing.bmp") + "|N", // 6
        Data.file("good.bmp") + "|C",    // 7
        Data.file("damaged.jpg") + "|B", // 8
    };
    // Position 1 makes the first log-in begin at the second line, not the first.
    EnableWith(lines, 1);
    ::Registry registry(RegistryStore);
    struct LogIn {
        qint64 Shown;
        std::vector<qint64> Skipped;
    } logIns[] = {{6, {2, 3, 4, 5, 6}}, {0, {8}}, {6, {2, 3, 4, 5, 6}}, {0, {8}}};
    for (const LogIn &expected : logIns) {
        const CompanionOutcome outcome = RunCompanion(registry, Screen, *Session);
        ASSERT_EQ(outcome.Status, CompanionStatus::Shown);
        EXPECT_EQ(outcome.Index, expected.Shown);
        std::vector<qint64> skipped;
        for (const SkippedLine &line : outcome.Skipped) {
            skipped.push_back(line.Line);
            EXPECT_FALSE(line.Reason.isEmpty());
        }
        EXPECT_EQ(skipped, expected.Skipped);
        EXPECT_EQ(outcome.SkippedCount, qint64(expected.Skipped.size()));
        // The wallpaper shown always exists, and only the bitmap in use is kept.
        EXPECT_EQ(Wallpaper(), outcome.Wallpaper);
        EXPECT_TRUE(QFileInfo(Wallpaper()).isFile()) << Wallpaper().toStdString();
        // The stored position is the index after the one shown, wrapped at 8: after 6 it is 7,
        // after 0 it is 1.
        EXPECT_EQ(Position(), QString::number((expected.Shown + 1) % lines.size()));
        EXPECT_LE(OwnBitmaps().size(), 1);
        const QStringList state = LoadLines(StateFile());
        // Showing good.bmp|C uses the user's BMP by its own path, and the state file then lacks
        // the three lines naming a bitmap of its own. The JPEG is converted into that folder and
        // gives the three-line form.
        EXPECT_EQ(state.size() == 3, Wallpaper() != Data.file("good.bmp"));
    }
    const QStringList report = ReportLines(RunCompanion(registry, Screen, *Session));
    EXPECT_TRUE(report.first().startsWith("skipped line 2 \"" + Data.file("missing.jpg") +
                                          "|C\": Cannot open file"))
        << report.join("\n").toStdString();

    Disable();
    ExpectAllRemoved();
    EXPECT_EQ(RunCompanion(registry, Screen, *Session).Status, CompanionStatus::NotEnabled);
    // The four files are good.jpg, good.bmp, damaged.jpg and the first.bmp that EnableWith writes;
    // none of them is touched by disabling.
    EXPECT_EQ(QDir(Data.path()).entryList(QDir::Files).size(), 4); // the user's pictures stay
}

TEST_F(Companion, WhenNoLineCanBeShownNothingChanges) {
    WriteTestJpeg(Data.file("good.jpg"), 60, 40);
    Data.write("damaged.jpg", JpegWithoutQuantTables(Data.read("good.jpg")));
    // Starting at index 2, the run goes once round all four lines, and each fails: a missing file,
    // an empty line, a damaged JPEG, and "x" with no '|'.
    EnableWith({Data.file("missing.jpg") + "|S", "", Data.file("damaged.jpg") + "|C", "x"}, 2);
    const QString wallpaper = Wallpaper();
    const QByteArray state = ReadWholeFile(StateFile());
    ::Registry registry(RegistryStore);
    const CompanionOutcome outcome = RunCompanion(registry, Screen, *Session);
    EXPECT_EQ(outcome.Status, CompanionStatus::NothingShowable);
    EXPECT_EQ(outcome.SkippedCount, 4);
    EXPECT_EQ(Wallpaper(), wallpaper);
    EXPECT_TRUE(QFile::exists(wallpaper));
    EXPECT_EQ(ReadWholeFile(StateFile()), state);
    // Position stays at 2 because nothing was shown, unlike a run that shows a picture.
    EXPECT_EQ(Position(), "2");
    EXPECT_TRUE(OwnBitmaps().isEmpty());
    EXPECT_TRUE(ReportLines(outcome).last().startsWith("no line of the exported list"));
}

TEST_F(Companion, AStateFileNeverDeletesAUsersPicture) {
    WriteTestBmp(Data.file("photo.bmp"), 8, 8);
    WriteTestJpeg(Data.file("a.jpg"), 8, 8);
    const QByteArray photo = Data.read("photo.bmp");
    EnableWith({Data.file("a.jpg") + "|S", Data.file("a.jpg") + "|C"});
    ::Registry registry(RegistryStore);
    // The same three-line form the companion writes, but naming a picture outside its own bitmap
    // folder.
    SaveLines(StateFile(), {"active=2", "delete file", Data.file("photo.bmp")});
    ASSERT_EQ(RunCompanion(registry, Screen, *Session).Status, CompanionStatus::Shown);
    EXPECT_EQ(Data.read("photo.bmp"), photo);
    // The single bitmap is the one converted from a.jpg for this run.
    EXPECT_EQ(OwnBitmaps().size(), 1);
}

TEST_F(Companion, EnablingAgainStartsTheRotationAfresh) {
    // Four BMPs with placement N, which are used by their own paths.
    std::vector<PictureEntry> entries;
    for (const QString name : {"a", "b", "c", "d"}) {
        WriteTestBmp(Data.file(name + ".bmp"), 8, 6);
        entries.push_back({name, "N", "BMP", "8x6", Data.file(name + ".bmp")});
    }
    StartApp();
    Form1->Pictures->ReplaceAll(entries);
    Form1->sp1Click();
    ::Registry registry(RegistryStore);
    RunCompanion(registry, Screen, *Session);
    RunCompanion(registry, Screen, *Session);
    // Enabling leaves position 1, so the two runs show indexes 1 and 2 and leave 3.
    EXPECT_EQ(Position(), "3");
    // The position is the user's own: nothing of it is under the machine's key.
    EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, PositionValue), "<absent>");
    // An enable without a disable before it (the state file removed by hand).
    QFile::remove(StateFile());
    // The button is enabled again by hand so that sp1Click runs a second enable over the first
    // one.
    Form1->sp1->setEnabled(true);
    Form1->sp1Click();
    // The second enable resets the position to 1 even though the first had reached 3.
    EXPECT_EQ(Position(), "1");
    const QStringList exported = LoadLines(ExportList());
    EXPECT_EQ(RunCompanion(registry, Screen, *Session).Wallpaper + "|N", exported[1]);
}

TEST_F(Companion, ADesktopThatCannotBeReachedIsReportedAfterTheValuesAreStored) {
    // A desktop that rejects every change, so the stored values can be checked apart from what the
    // screen does.
    struct Refusing : NullDesktop {
        DesktopOutcome Apply(const WallpaperSpec &) override {
            return {false, "No desktop answers"};
        }
    };
    WriteTestJpeg(Data.file("a.jpg"), 8, 8);
    EnableWith({Data.file("a.jpg") + "|S", Data.file("a.jpg") + "|N"}, 0);
    ::Registry registry(RegistryStore);
    const QString earlier = RunCompanion(registry, Screen, *Session).Wallpaper;
    // The refusing desktop is in place for this one run only.
    UseDesktop(std::make_unique<Refusing>());
    const CompanionOutcome outcome = RunCompanion(registry, Screen, *Session);
    UseDesktop(nullptr);
    EXPECT_EQ(outcome.Status, CompanionStatus::Shown);
    EXPECT_EQ(outcome.DesktopMessage, "No desktop answers");
    EXPECT_TRUE(ReportLines(outcome).last().endsWith("No desktop answers"));
    // Stored and moved on; the earlier bitmap stays while it may still be on screen.
    EXPECT_EQ(Wallpaper(), outcome.Wallpaper);
    // Two lines starting at 0: the first run shows index 0 and stores 1, the second shows index 1
    // and wraps to 0.
    EXPECT_EQ(Position(), "0");
    EXPECT_TRUE(QFile::exists(earlier));
    // The earlier bitmap and the new one: the earlier is kept because the desktop refused to
    // switch away from it.
    EXPECT_EQ(OwnBitmaps().size(), 2);
    Disable();
    ExpectAllRemoved();
}

TEST_F(Companion, ALockNotHadChangesNothingAndSaysSo) {
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    EnableWith({Data.file("a.bmp") + "|C", Data.file("a.bmp") + "|S"}, 1);
    ::Registry registry(RegistryStore);
    CompanionRequest request;
    request.Screen = Screen;
    // The run waits up to 300 ms for the lock before giving up as Busy.
    request.LockWaitMs = 300;
    {
        // Holding the lock here stands for another activation working at the same time; it is
        // released at the end of this block.
        ActivationLock held(QDir::toNativeSeparators(Windows()));
        ASSERT_TRUE(held.Acquire(0));
        const CompanionOutcome outcome = RunCompanion(registry, request, *Session);
        EXPECT_EQ(outcome.Status, CompanionStatus::Busy);
        EXPECT_FALSE(outcome.Applied);
        EXPECT_TRUE(ReportLines(outcome).join("\n").contains("held the lock"))
            << ReportLines(outcome).join("\n").toStdString();
    }
    // Position 1 is unchanged by the busy run, and the next run, with the lock free, shows a
    // picture.
    EXPECT_EQ(Position(), "1");
    EXPECT_EQ(RunCompanion(registry, request, *Session).Status, CompanionStatus::Shown);
}

TEST_F(Companion, ABestViewIsComposedForTheMonitorsOfThisLogIn) {
    WriteTestBmp(Data.file("wide.bmp"), 400, 200);
    EnableWith({Data.file("wide.bmp") + "|B"}, 0);
    ::Registry registry(RegistryStore);
    CompanionRequest request;
    // Monitor A is the primary at 1024×768; monitor B is 640×480 to its right.
    request.Monitors = {{"A", QRect(0, 0, 1024, 768), true},
                        {"B", QRect(1024, 0, 640, 480), false}};
    // A second run checks that the first run's pair of bitmaps is replaced, not added to.
    for (int run = 0; run < 2; ++run) {
        const CompanionOutcome outcome = RunCompanion(registry, request, *Session);
        ASSERT_EQ(outcome.Status, CompanionStatus::Shown);
        const QStringList lines = LoadLines(StateFile());
        // Five lines: lines[2] is the primary monitor's bitmap, which "Wallpaper" names, and
        // lines[4] is monitor B's.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(outcome.Wallpaper, lines[2]);
        EXPECT_EQ(Wallpaper(), lines[2]);
        EXPECT_EQ(QImage(lines[2], "bmp").size(), QSize(1024, 768));
        EXPECT_EQ(QImage(lines[4], "bmp").size(), QSize(640, 480));
        // The bitmaps of the run before are gone, those of this one kept.
        EXPECT_EQ(OwnBitmaps().size(), 2);
    }
    Disable();
    ExpectAllRemoved();
}

#ifndef Q_OS_WIN
// Run as the desktop runs it, with a damaged registry store (the file-backed store off
// Windows): it says what is wrong and fails, leaving the store as it was.
TEST(CompanionProgram, DamagedRegistryStoreIsReportedOnStandardError) {
    // HOME and the XDG folders point into this folder, so pict4 finds its registry at the same
    // relative path CompanionFixture uses.
    TempFolder home;
    const QString registry = home.file("data/Pictora/Pictora/registry");
    ASSERT_TRUE(QDir().mkpath(registry));
    // The machine hive is written as text that is not valid JSON.
    const QString hive =
        home.write("data/Pictora/Pictora/registry/HKEY_LOCAL_MACHINE.json", "{ damaged");
    QProcess pict4;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_DATA_HOME", home.file("data"));
    environment.insert("XDG_CONFIG_HOME", home.file("config"));
    environment.insert("XDG_CACHE_HOME", home.file("cache"));
    // The offscreen platform, with DISPLAY and WAYLAND_DISPLAY removed, keeps pict4 off any real
    // display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    pict4.setProcessEnvironment(environment);
    pict4.start(QStringLiteral(PICT4_PATH), {});
    ASSERT_TRUE(pict4.waitForFinished(60000));
    EXPECT_EQ(pict4.exitStatus(), QProcess::NormalExit);
    // Exit code 1 together with a normal exit means pict4 reported the problem itself rather than
    // crashing.
    EXPECT_EQ(pict4.exitCode(), 1);
    const QString error = QString::fromUtf8(pict4.readAllStandardError());
    EXPECT_TRUE(error.contains("The registry store " + hive + " is damaged or cannot be read"))
        << error.toStdString();
    // The damaged hive is left byte for byte as it was.
    EXPECT_EQ(home.read("data/Pictora/Pictora/registry/HKEY_LOCAL_MACHINE.json"),
              QByteArray("{ damaged"));
}
#endif

namespace {
// Declared at namespace level so std::make_unique can build it for UseDesktop.
struct RefusingDesktop : NullDesktop {
    DesktopOutcome Apply(const WallpaperSpec &) override { return {false, "No desktop answers"}; }
};

// The journal's warnings about changes it could not take back (a full disk, off Windows).
QStringList UndoWarnings;
// Marked [[maybe_unused]] because the only test that installs it is compiled off Windows.
[[maybe_unused]] void RecordUndoWarnings(QtMsgType, const QMessageLogContext &,
                                         const QString &message) {
    if (message.contains("could not be undone"))
        UndoWarnings << message;
}
} // namespace

// What a crash leaves in the bitmap folder goes at the next run; while the desktop refuses,
// the bitmap it shows and the newest stay, no more.
TEST_F(Companion, CrashLeftoversGoAndARefusingDesktopLeavesTwoBitmaps) {
    WriteTestJpeg(Data.file("a.jpg"), 8, 8);
    EnableWith({Data.file("a.jpg") + "|S", Data.file("a.jpg") + "|N"}, 0);
    ::Registry registry(RegistryStore);
    const QString shown = RunCompanion(registry, Screen, *Session).Wallpaper;
    ASSERT_TRUE(QFile::exists(shown));
    // The leading dot makes this file hidden, which is why the count below passes QDir::Hidden.
    const QString temporary = OwnFolder() + "/.a-x1Y2z3.bmp.pictora-tmp-4k2";
    const QString reserved = OwnFolder() + "/a-Q9w8e7.bmp";
    // The temporary file gets a few bytes and the reserved name none, as an interrupted write
    // might leave them.
    for (const QString &path : {temporary, reserved}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(path == temporary ? "BM half" : "");
    }
    UseDesktop(std::make_unique<RefusingDesktop>());
    QString newest;
    for (int run = 0; run < 3; ++run)
        newest = RunCompanion(registry, Screen, *Session).Wallpaper;
    UseDesktop(std::make_unique<AcceptingDesktop>());
    // Three refused runs still leave only two files: the bitmap the desktop shows and the newest
    // one.
    EXPECT_EQ(QDir(OwnFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    EXPECT_TRUE(QFile::exists(shown));
    EXPECT_TRUE(QFile::exists(newest));
    EXPECT_FALSE(QFile::exists(temporary));
    EXPECT_FALSE(QFile::exists(reserved));
    // The state file lists as shown only the bitmap the desktop last accepted.
    EXPECT_EQ(ShownBitmaps(LoadLines(StateFile())), QStringList{shown});

    // Disabling now keeps both: the one on screen and the one "Wallpaper" names.
    const QString taken = RunCompanion(registry, Screen, *Session).Wallpaper;
    // Once the desktop accepts, only the bitmap now shown is left in the folder.
    EXPECT_EQ(OwnBitmaps(), QStringList{QFileInfo(taken).fileName()});
    EXPECT_EQ(LoadLines(StateFile()), QStringList({"active=2", "delete file", taken}));
    Disable();
    EXPECT_EQ(OwnBitmaps(), QStringList{QFileInfo(taken).fileName()});
    ExpectAllRemoved();
}

// Nothing is deleted through a link, whatever the state file names.
TEST_F(Companion, NothingIsDeletedThroughALinkedFolder) {
    WriteTestJpeg(Data.file("a.jpg"), 8, 8);
    EnableWith({Data.file("a.jpg") + "|S", Data.file("a.jpg") + "|C"}, 0);
    ::Registry registry(RegistryStore);
    const QString made = RunCompanion(registry, Screen, *Session).Wallpaper;
    const QString elsewhere = Data.file("elsewhere");
    // The own bitmap folder is moved aside and a symbolic link to it takes its place, with a
    // picture in it that the companion never made.
    ASSERT_TRUE(QDir().rename(OwnFolder(), elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, OwnFolder()));
    WriteTestBmp(elsewhere + "/victim.bmp", 4, 4);
    ASSERT_EQ(RunCompanion(registry, Screen, *Session).Status, CompanionStatus::Shown);
    Disable();
    EXPECT_TRUE(QFile::exists(elsewhere + "/victim.bmp"));
    EXPECT_TRUE(QFile::exists(elsewhere + "/" + QFileInfo(made).fileName()));
    // Disable leaves the link itself in place as well as everything it points to.
    EXPECT_TRUE(QFileInfo(OwnFolder()).isSymLink());
}

#ifndef Q_OS_WIN
// A full disk is made with a file size limit, which Windows does not have.
// A write that fails for want of room is no picture's fault: the run stops at the first,
// says so and changes nothing; the journal names only real failures.
TEST_F(Companion, AFullDiskStopsAtTheFirstPictureAndChangesNothing) {
    // A 200×150 bitmap needs far more than the 1000 bytes of the first limit, while the 8×8 one
    // fits under the second.
    WriteTestJpeg(Data.file("big.jpg"), 200, 150);
    WriteTestJpeg(Data.file("small.jpg"), 8, 8);
    const struct {
        const char *Name;
        QString Line;
        long long Limit;
        QString Error;
    } cases[] = {
        {"no room for the bitmap", Data.file("big.jpg") + "|S", 1000,
         "the disk is full: Cannot create file"},
        // Room for the small bitmap, not for the hive.
        {"no room for the registry", Data.file("small.jpg") + "|S", -1, "Failed to set data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Fifty copies of the same line, so a run that treated the write failure as a bad picture
        // would go on to the next copy.
        EnableWith(QStringList(50, c.Line), 1);
        const QByteArray state = ReadWholeFile(StateFile());
        const QString wallpaper = Wallpaper();
        ::Registry registry(RegistryStore);
        UndoWarnings.clear();
        // Warnings are captured only around the run, and the previous handler is put back before
        // the expectations.
        const QtMessageHandler previous = qInstallMessageHandler(RecordUndoWarnings);
        QString error;
        try {
            const long long hive = QFileInfo(RegistryStore->HiveFile(RootKey::CurrentUser)).size();
            // -1 means one byte less than the current user's hive, so the bitmap fits but
            // rewriting the hive at its present size does not.
            FileSizeLimit limit(c.Limit > 0 ? c.Limit : hive - 1);
            RunCompanion(registry, Screen, *Session);
        } catch (const PlatformError &e) {
            error = e.message();
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(error.contains(c.Error)) << error.toStdString();
        EXPECT_EQ(UndoWarnings, QStringList());
        EXPECT_EQ(Position(), "1");
        EXPECT_EQ(Wallpaper(), wallpaper);
        EXPECT_EQ(ReadWholeFile(StateFile()), state);
        EXPECT_EQ(OwnBitmaps(), QStringList());
        // Each case disables so that the next EnableWith starts from nothing.
        Disable();
    }
}
#endif

// A disable cut short by a crash leaves part of the enabled state: "Выключить" stays
// available at the next start and removes whatever is there.
TEST_F(Companion, ADisableCutShortCanBeFinished) {
    // Each case enables, disables fully, then puts back one leftover of the enabled state before
    // starting the program.
    WriteTestBmp(Data.file("a.bmp"), 4, 3);
    const struct {
        const char *Name;
        std::function<void()> Leave;
    } cases[] = {
        {"Run value",
         [&] {
             RegistryStore->WriteString(RootKey::LocalMachine, RunKey, CompanionValueName, "x");
         }},
        {"log-in entry", [&] { SystemAutostart().Add(CompanionValueName, "/bin/true"); }},
        {"per-user key", [&] { RegistryStore->CreateKey(RootKey::CurrentUser, ProgramKey); }},
        {"state file", [&] { SaveLines(StateFile(), {"active=2"}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        EnableWith({Data.file("a.bmp") + "|C"});
        Disable();
        c.Leave();
        StartApp();
        // Any one leftover is enough to offer "Выключить" (sp2); clicking it then swaps which of
        // sp1 and sp2 is available.
        EXPECT_TRUE(Form1->sp2->isEnabled());
        Form1->sp2->click();
        EXPECT_FALSE(Form1->sp2->isEnabled());
        EXPECT_TRUE(Form1->sp1->isEnabled());
        StopApp();
        ExpectAllRemoved();
        StartApp();
        // After a complete removal, a new start no longer offers sp2.
        EXPECT_FALSE(Form1->sp2->isEnabled());
        StopApp();
    }
}

// On Windows an ordinary user may write only the user's hive and folders: enabling, log-in
// changes and disabling through the per-user registry leave the machine's hive and the
// Windows directory as they were, and names no code page holds go round whole.
TEST_F(Companion, AnOrdinaryUserWritesOnlyTheUsersHiveAndFolders) {
    // All writes go through the per-user registry, with the user's folders under "Local".
    auto perUser = std::make_shared<PerUserRegistry>(RegistryStore, Store.file("Local"));
    SetSystemRegistry(perUser);
    RegistryStore->CreateKey(RootKey::CurrentUser, RunKey); // as every user's hive has it
    std::vector<PictureEntry> entries;
    QStringList pictures;
    // Greek, Japanese and emoji names cannot all be held by any single code page.
    for (const QString name : {"Αθήνα.bmp", "東京.bmp", "🌅.bmp"}) {
        pictures << Data.file(name);
        WriteTestBmp(pictures.back(), 4, 3);
        entries.push_back({name, "C", "BMP", "0", pictures.back()});
    }
    StartApp();
    Form1->Pictures->ReplaceAll(entries);
    const QString windows = Form1->WindowsDir;
    // An enable that fails takes back what it wrote in the user's hive, the machine's part
    // included, since both are one there.
    QDir().mkpath(StateFileFor(windows));
    Form1->sp1->click();
    EXPECT_EQ(Errors->messages.size(), 1);
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::CurrentUser, VendorKey));
    EXPECT_EQ(Value(RootKey::CurrentUser, RunKey, CompanionValueName), "<absent>");
    QDir().rmdir(StateFileFor(windows));
    Errors->messages.clear();

    // The second enable, with the folder gone, succeeds.
    Form1->sp1->click();
    StopApp();
    QStringList shown = {Wallpaper()};
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(windows, QDir::toNativeSeparators(Store.file("Local/Pictora/Windows")));
    EXPECT_TRUE(QFileInfo::exists(StateFileFor(windows)));
    EXPECT_NE(Value(RootKey::CurrentUser, RunKey, CompanionValueName), "<absent>");
    EXPECT_NE(Value(RootKey::CurrentUser, ProgramKey, "BestWidth"), "<absent>");

    ::Registry registry(perUser);
    // Enabling shows one picture and each of the two runs one more; sorted, the three must be the
    // three pictures, each once.
    for (int i = 0; i < 2; ++i) {
        const CompanionOutcome outcome = RunCompanion(registry, Screen, *Session);
        ASSERT_EQ(outcome.Status, CompanionStatus::Shown)
            << ReportLines(outcome).join("\n").toStdString();
        shown << outcome.Wallpaper;
    }
    shown.sort();
    pictures.sort();
    EXPECT_EQ(shown, pictures);

    // Removal through the per-user registry; the machine hive file must never have been created.
    RemoveActivation(registry, windows, StateFileFor(windows));
    EXPECT_EQ(Value(RootKey::CurrentUser, RunKey, CompanionValueName), "<absent>");
    EXPECT_FALSE(RegistryStore->KeyExists(RootKey::CurrentUser, VendorKey));
    EXPECT_FALSE(QFileInfo::exists(RegistryStore->HiveFile(RootKey::LocalMachine)));
    EXPECT_FALSE(QFileInfo::exists(Windows()));
}
