// The Windows services themselves, run under Wine on every test run: the registry, the
// wallpaper calls, the lock and the atomic writer against a second process, the Recycle
// Bin, and the file versions that the prefetch cache compares. Built for Windows only, and
// on QtGui alone, so that it runs wherever the program's companion does.
#include "desktop/Win32Desktop.h"
#include "imaging/PictureSource.h"
#include "platform/AtomicWriter.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <objbase.h>
#include <shobjidl.h>

void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {
// A second process: this program started with a role and a path (see main).
class Helper {
public:
    Helper(const char *role, const QString &path) {
        Process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(role), path});
        EXPECT_TRUE(Process.waitForReadyRead(30000)) << "the helper did not start";
        EXPECT_EQ(Process.readLine().trimmed(), QByteArray("ready"));
    }
    ~Helper() {
        Process.closeWriteChannel(); // the helper ends when its input does
        if (!Process.waitForFinished(30000))
            Process.kill();
    }
    QProcess Process;
};

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void WriteBmp(const QString &path, QRgb colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, "BMP"));
}

QString ShownWallpaper() {
    wchar_t buffer[MAX_PATH + 1] = {};
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0))
        return QStringLiteral("<error %1>").arg(GetLastError());
    return QString::fromWCharArray(buffer);
}

// A key of the test's own under HKCU, gone afterwards.
class Win32RegistryTest : public ::testing::Test {
protected:
    void TearDown() override { Backend->DeleteKey(RootKey::CurrentUser, Key); }
    std::shared_ptr<RegistryBackend> Backend = SystemRegistry();
    const QString Key = QStringLiteral("Software\\Pictora Tests\\") +
                        QUuid::createUuid().toString(QUuid::WithoutBraces);
};
} // namespace

TEST_F(Win32RegistryTest, WritesReadsAndDeletesWithoutRegardToCase) {
    ASSERT_TRUE(Backend->CreateKey(RootKey::CurrentUser, Key + "\\Sub\\Deeper"));
    ASSERT_TRUE(Backend->WriteString(RootKey::CurrentUser, Key, "Wallpaper",
                                     QStringLiteral("C:\\Картинки\\один.bmp")));
    ASSERT_TRUE(Backend->WriteString(RootKey::CurrentUser, Key, "Empty", QString()));
    EXPECT_EQ(Backend->ReadString(RootKey::CurrentUser, Key.toUpper(), "WALLPAPER"),
              QStringLiteral("C:\\Картинки\\один.bmp"));
    EXPECT_EQ(Backend->ReadString(RootKey::CurrentUser, Key, "Empty"), QString());
    EXPECT_EQ(Backend->ReadString(RootKey::CurrentUser, Key, "Missing"), std::nullopt);
    // The machine's part is the user's own: an ordinary user writes no other (PerUserRegistry).
    EXPECT_EQ(Backend->ReadString(RootKey::LocalMachine, Key, "Wallpaper"),
              QStringLiteral("C:\\Картинки\\один.bmp"));

    // Through the access object, as the program uses it.
    Registry registry(Backend);
    registry.SetRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(Key.toLower(), false));
    EXPECT_EQ(registry.ReadValue("empty"), QString());
    registry.WriteString("Next", "7");
    EXPECT_EQ(registry.ReadString("NEXT"), "7");
    EXPECT_TRUE(registry.DeleteValue("next"));
    EXPECT_EQ(registry.ReadValue("Next"), std::nullopt);
    EXPECT_FALSE(registry.DeleteValue("Next"));

    EXPECT_TRUE(Backend->DeleteKey(RootKey::CurrentUser, Key.toUpper()));
    EXPECT_FALSE(Backend->KeyExists(RootKey::CurrentUser, Key));
    EXPECT_FALSE(Backend->KeyExists(RootKey::CurrentUser, Key + "\\Sub"));
    EXPECT_FALSE(registry.OpenKey(Key, false));
}

// SystemParametersInfoW takes the wallpaper and reads it back, a Cyrillic name intact; with
// several monitors the per-monitor interface is asked first, and where its class is missing
// (older Windows, Wine) every monitor shows the file through the same call.
TEST(Win32Wallpaper, IsReadBackAndFallsBackWithoutThePerMonitorInterface) {
    QTemporaryDir folder;
    const QString first = QDir::toNativeSeparators(folder.filePath("первый.bmp"));
    const QString second = QDir::toNativeSeparators(folder.filePath("second.bmp"));
    WriteBmp(first, qRgb(200, 0, 0));
    WriteBmp(second, qRgb(0, 200, 0));
    Win32Desktop desktop;

    WallpaperSpec one;
    one.File = first;
    const DesktopOutcome shown = desktop.Apply(one);
    EXPECT_TRUE(shown.Applied) << shown.Message.toStdString();
    EXPECT_EQ(ShownWallpaper(), first);

    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IDesktopWallpaper *wallpaper = nullptr;
    const bool perMonitor = SUCCEEDED(CoCreateInstance(CLSID_DesktopWallpaper, nullptr, CLSCTX_ALL,
                                                       __uuidof(IDesktopWallpaper),
                                                       reinterpret_cast<void **>(&wallpaper)));
    if (wallpaper)
        wallpaper->Release();
    if (SUCCEEDED(com))
        CoUninitialize();
    WallpaperSpec two;
    two.File = second;
    two.Monitors = {{{"", QRect(0, 0, 640, 480), true}, second},
                    {{"", QRect(640, 0, 640, 480), false}, first}};
    const DesktopOutcome both = desktop.Apply(two);
    EXPECT_TRUE(both.Applied) << both.Message.toStdString();
    if (!perMonitor) {
        EXPECT_EQ(ShownWallpaper(), second) << "the fallback shows the primary's file";
    }
}

// A lock held by another process is waited for, then refused; taken once that process ends.
TEST(Win32Lock, ASecondProcessWaitsAndIsRefused) {
    QTemporaryDir folder;
    const QString path = folder.filePath("Pictora.lck");
    {
        Helper holder("--hold-lock", path);
        FileLock lock(path);
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(lock.Acquire(600), FileLock::Result::Busy) << lock.Problem().toStdString();
        EXPECT_GE(waited.elapsed(), 500);
        EXPECT_FALSE(lock.Held());
    }
    FileLock lock(path);
    EXPECT_EQ(lock.Acquire(5000), FileLock::Result::Taken) << lock.Problem().toStdString();
}

// The atomic writer against a file another process holds open: the file is replaced if
// Windows lets it, or the save fails with the error the user sees and leaves the file
// as it was with nothing beside it; once let go, the save goes through.
TEST(Win32AtomicWriter, AFileHeldOpenElsewhereIsReplacedWholeOrLeftAsItWas) {
    QTemporaryDir folder;
    const QString path = folder.filePath("PictoraPics.ini");
    SaveFileAtomically(path, "old\r\n");
    {
        Helper reader("--hold-open", path);
        try {
            SaveFileAtomically(path, "new\r\n");
            EXPECT_EQ(ReadAll(path), "new\r\n");
        } catch (const EFCreateError &error) {
            EXPECT_EQ(error.message(), "Cannot create file " + path);
            EXPECT_EQ(ReadAll(path), "old\r\n");
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"PictoraPics.ini"});
    }
    SaveFileAtomically(path, "newer\r\n");
    EXPECT_EQ(ReadAll(path), "newer\r\n");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"PictoraPics.ini"});
}

// Deleting a picture puts it in the Recycle Bin, or deletes it where there is none: either
// way it is gone from its folder and the caller is told so.
TEST(Win32RecycleBin, ADeletedPictureIsGoneFromItsFolder) {
    QTemporaryDir folder;
    const QString path = folder.filePath("старый.bmp");
    WriteBmp(path, qRgb(0, 0, 200));
    EXPECT_TRUE(MoveFileToTrash(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(MoveFileToTrash(path)) << "nothing left to delete";
}

// The version of a picture file the prefetch cache keys on: the same for the same file,
// another once the file is rewritten, even with its size and modification time put back.
TEST(Win32FileVersion, StaysForTheSameFileAndMovesWithEveryWrite) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a.bmp");
    WriteBmp(path, qRgb(200, 0, 0));
    const auto first = PictureSource::Open(path, PictureSource::Kind::Bmp);
    QThread::msleep(50);
    const auto again = PictureSource::Open(path, PictureSource::Kind::Bmp);
    EXPECT_TRUE(first->Held().Version == again->Held().Version);
    EXPECT_FALSE(first->Decode(QSize()).isNull());

    // Rewritten as a copy that keeps times leaves it: size and modification time as before,
    // to the 100 nanoseconds.
    const auto fileTimes = [&path](FILETIME *written, bool set) {
        const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()),
                                        GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(set ? SetFileTime(file, nullptr, nullptr, written)
                        : GetFileTime(file, nullptr, nullptr, written));
        CloseHandle(file);
    };
    FILETIME written;
    fileTimes(&written, false);
    QThread::msleep(50);
    WriteBmp(path, qRgb(0, 0, 200));
    fileTimes(&written, true);
    const auto rewritten = PictureSource::Open(path, PictureSource::Kind::Bmp);
    EXPECT_EQ(rewritten->Held().Version.Size, first->Held().Version.Size);
    EXPECT_FALSE(rewritten->Held().Version == first->Held().Version);
    // Loaded before the rewrite, it is not the picture the file holds now.
    EXPECT_THROW(again->Decode(QSize()), EFOpenError);
}

// Roles of the helper process: it holds the lock, or holds the file open as a reader that
// shares it only for reading, says "ready" and waits until its input closes.
int RunHelper(const QString &role, const QString &path) {
    std::unique_ptr<FileLock> lock;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (role == "--hold-lock") {
        lock = std::make_unique<FileLock>(path);
        if (lock->Acquire(5000) != FileLock::Result::Taken)
            return 2;
    } else {
        file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return 3;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof(line), stdin)) {
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return 0;
}

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::strncmp(argv[1], "--hold-", 7) == 0)
        return RunHelper(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
