// Every writer under injected failure: it must show its error and leave what was there
// byte for byte, with no temporary or lock file beside it. And readers of outside data must stay
// linear on huge inputs.
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/ExportedList.h"
#include "imaging/Pictures.h"
#include "list/ListFile.h"
#include "options/OptionsFile.h"
#include "platform/Autostart.h"
#include "platform/Errors.h"
#include "platform/FileRegistry.h"
#include "platform/Registry.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------
// The writers. Each writes a small file (a few kilobytes, the size of most lists, option
// and state files) or a large one; both are well over the size limit and the free space
// the failures leave.

constexpr rlim_t FileSizeLimit = 4096;
enum class Size { Small, Large };

std::vector<PictureEntry> ManyEntries(Size size) {
    std::vector<PictureEntry> entries;
    for (int i = 0; i < (size == Size::Small ? 300 : 2000); ++i)
        entries.push_back(
            ParseListLine(QStringLiteral("/pictures/holiday/picture%1.jpg|S|1024x768").arg(i)));
    return entries;
}

QImage NoisyImage(Size size) {
    const int side = size == Size::Small ? 96 : 256;
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

QString Long(Size size, char fill = 'x') {
    return QString(size == Size::Small ? 8 * 1024 : 64 * 1024, QLatin1Char(fill));
}

QString LongName(Size size) {
    return QStringLiteral("/pictures/") + Long(size) + QStringLiteral(".bmp");
}

enum class Failure {
    UnwritableFolder,      // neither the folder nor the file may be written
    FolderForbidsNewFiles, // the file may be changed, but no file created beside it
    InPlaceSizeLimit,      // the same, and the disk fills up while the file is overwritten
    SmallFileSizeLimit,    // a size limit below even a small file's size
    LargeFileSizeLimit,    // the same, cutting a large file mid-write
    DiskFull,              // a file system with no space left
    DiskNearlyFull,        // a file system with a few kilobytes left
    TargetIsFolder,        // a folder has the file's name
    ParentIsFile,          // the file's folder is a file
};

struct Writer {
    const char *Name;
    // The file the writer replaces, inside `folder`.
    QString (*Target)(const QString &folder);
    // Prepares the previous contents (the writer's own earlier output where that matters).
    void (*Prepare)(const QString &folder);
    // Writes; throws what the user would see.
    void (*Write)(const QString &folder, Size size);
    // The error text the user must see; empty when the write must succeed.
    QString (*Expected)(const QString &folder, Failure failure);
};

QString InFolder(const QString &folder, const char *name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

void WritePrevious(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous contents\r\n");
}

// A file the writer may overwrite where it stands.
bool InPlace(Failure failure) {
    return failure == Failure::FolderForbidsNewFiles;
}

QString CannotCreate(const QString &path, Failure failure) {
    return InPlace(failure) ? QString() : QStringLiteral("Cannot create file %1").arg(path);
}

// The registry store: its hive file in the store's folder. The key exists beforehand, so
// the failing call is the value's write itself.
std::shared_ptr<FileRegistryBackend> StoreBackend(const QString &folder) {
    return std::make_shared<FileRegistryBackend>(folder);
}

QString HivePath(const QString &folder) {
    return StoreBackend(folder)->HiveFile(RootKey::LocalMachine);
}

const Writer Writers[] = {
    {"ListFile", [](const QString &f) { return InFolder(f, "list.iml"); },
     [](const QString &f) { WritePrevious(InFolder(f, "list.iml")); },
     [](const QString &f, Size size) { WriteListFile(InFolder(f, "list.iml"), ManyEntries(size)); },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "list.iml"), failure);
     }},
    {"OptionFile", [](const QString &f) { return InFolder(f, "options.ini"); },
     [](const QString &f) { WritePrevious(InFolder(f, "options.ini")); },
     [](const QString &f, Size size) {
         Options options;
         options.BgPicture = LongName(size);
         SaveLines(InFolder(f, "options.ini"),
                   WriteOptionLines(options, QString(), QSize(1024, 768)));
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "options.ini"), failure);
     }},
    {"ExportedList", [](const QString &f) { return InFolder(f, "PictoraPics.ini"); },
     [](const QString &f) { WritePrevious(InFolder(f, "PictoraPics.ini")); },
     [](const QString &f, Size size) {
         const std::vector<PictureEntry> entries = ManyEntries(size);
         std::vector<int> order(entries.size());
         for (size_t i = 0; i < order.size(); ++i)
             order[i] = int(order.size() - 1 - i);
         SaveExportedList(entries, order, InFolder(f, "PictoraPics.ini"));
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "PictoraPics.ini"), failure);
     }},
    {"StateFile", [](const QString &f) { return InFolder(f, "pictora.ini"); },
     [](const QString &f) {
         SaveLines(InFolder(f, "pictora.ini"),
                   {ActiveLine, DeleteFileLine, QStringLiteral("/pictures/sea.bmp")});
     },
     [](const QString &f, Size size) {
         SaveLines(InFolder(f, "pictora.ini"), {ActiveLine, DeleteFileLine, LongName(size)});
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "pictora.ini"), failure);
     }},
    {"Bitmap", [](const QString &f) { return InFolder(f, "sea.bmp"); },
     [](const QString &f) { WriteTestBmp(InFolder(f, "sea.bmp"), 3, 2); },
     [](const QString &f, Size size) {
         BitmapPicture bitmap;
         bitmap.SetImage(NoisyImage(size));
         bitmap.SaveToFile(InFolder(f, "sea.bmp"));
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "sea.bmp"), failure);
     }},
    {"Jpeg", [](const QString &f) { return InFolder(f, "sea.jpg"); },
     [](const QString &f) { WriteTestJpeg(InFolder(f, "sea.jpg"), 3, 2); },
     [](const QString &f, Size size) {
         BitmapPicture bitmap;
         bitmap.SetImage(NoisyImage(size));
         JpegPicture jpeg;
         jpeg.Assign(bitmap);
         jpeg.SaveToFile(InFolder(f, "sea.jpg"));
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "sea.jpg"), failure);
     }},
    {"RegistryStore", HivePath,
     [](const QString &f) {
         Registry registry(StoreBackend(f));
         registry.SetRootKey(RootKey::LocalMachine);
         ASSERT_TRUE(registry.OpenKey(ProgramKey, true));
         registry.WriteString(QStringLiteral("BestWidth"), QStringLiteral("800"));
     },
     [](const QString &f, Size size) {
         Registry registry(StoreBackend(f));
         registry.SetRootKey(RootKey::LocalMachine);
         registry.OpenKey(ProgramKey, false);
         registry.WriteString(QStringLiteral("BestWidth"), Long(size, '9'));
     },
     // The store keeps its lock beside the hive, so it needs its folder writable. A folder
     // in the hive's place is a hive that cannot be read.
     [](const QString &f, Failure failure) {
         return failure == Failure::TargetIsFolder
                    ? ERegistryStoreError(QDir::toNativeSeparators(HivePath(f))).message()
                    : ERegistryError(QStringLiteral("BestWidth")).message();
     }},
    {"AutostartEntry", [](const QString &f) { return InFolder(f, "Pict4.exe.desktop"); },
     [](const QString &f) {
         Autostart(f).Add(CompanionValueName, QStringLiteral("/opt/pictora/pict4"));
     },
     [](const QString &f, Size size) {
         Autostart(f).Add(CompanionValueName,
                          QStringLiteral("/opt/") + Long(size) + QStringLiteral("/pict4"));
     },
     [](const QString &f, Failure failure) {
         return CannotCreate(InFolder(f, "Pict4.exe.desktop"), failure);
     }},
};

// ---------------------------------------------------------------------------------------
// The failures.

const char *FailureName(Failure failure) {
    switch (failure) {
    case Failure::UnwritableFolder:
        return "UnwritableFolder";
    case Failure::FolderForbidsNewFiles:
        return "FolderForbidsNewFiles";
    case Failure::InPlaceSizeLimit:
        return "InPlaceSizeLimit";
    case Failure::SmallFileSizeLimit:
        return "SmallFileSizeLimit";
    case Failure::LargeFileSizeLimit:
        return "LargeFileSizeLimit";
    case Failure::DiskFull:
        return "DiskFull";
    case Failure::DiskNearlyFull:
        return "DiskNearlyFull";
    case Failure::TargetIsFolder:
        return "TargetIsFolder";
    case Failure::ParentIsFile:
        return "ParentIsFile";
    }
    return "";
}

void PrintTo(Failure failure, std::ostream *out) {
    *out << FailureName(failure);
}

Size SizeFor(Failure failure) {
    return failure == Failure::LargeFileSizeLimit ? Size::Large : Size::Small;
}

// Everything under a folder: relative path to contents (folders as a mark).
QMap<QString, QByteArray> Snapshot(const QString &folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            entries.insert(name, "<folder>");
        } else {
            QFile file(path);
            entries.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
        }
    }
    return entries;
}

// Child exit codes.
enum : int { AsExpected = 0, NoError = 10, WrongError = 11, WrongText = 12, CannotDropRights = 77 };

// True when permissions do not stop this process (root): probe the folder.
bool PermissionsIgnored(const QString &folder) {
    QFile probe(folder + QStringLiteral("/probe"));
    const bool written = probe.open(QIODevice::WriteOnly);
    if (written) {
        probe.close();
        probe.remove();
    }
    return written;
}

bool LimitsFileSize(Failure failure) {
    return failure == Failure::SmallFileSizeLimit || failure == Failure::LargeFileSizeLimit ||
           failure == Failure::InPlaceSizeLimit;
}

// Runs the write in a child process under the failure and returns its exit code.
int WriteInChild(const Writer &writer, const QString &folder, Failure failure, bool dropRights) {
    const pid_t child = fork();
    if (child == 0) {
        if (dropRights && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(CannotDropRights);
        if (LimitsFileSize(failure)) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = FileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const QString expected = writer.Expected(folder, failure);
        int code = expected.isEmpty() ? AsExpected : NoError;
        try {
            writer.Write(folder, SizeFor(failure));
        } catch (const PlatformError &error) {
            code = error.message() == expected ? AsExpected : WrongText;
            if (code != AsExpected)
                fprintf(stderr, "got \"%s\"\nwanted \"%s\"\n",
                        qPrintable(error.message().left(300)), qPrintable(expected.left(300)));
        } catch (...) {
            code = WrongError;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A small file system of its own, mounted over a folder while the test runs (root only).
class SmallDisk {
public:
    explicit SmallDisk(const QString &folder) : Folder(QFile::encodeName(folder)) {
        Mounted = ::mount("tmpfs", Folder.constData(), "tmpfs", 0, "size=2m") == 0;
    }
    ~SmallDisk() {
        if (Mounted)
            ::umount2(Folder.constData(), MNT_DETACH);
    }
    bool IsMounted() const { return Mounted; }
    // Takes all free space but `leave` bytes.
    void Fill(const QString &filler, qint64 leave) {
        QFile file(filler);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, '\0');
        while (file.write(block) == block.size()) {
        }
        file.close();
        ASSERT_TRUE(file.resize(QFileInfo(filler).size() - leave));
    }

private:
    QByteArray Folder;
    bool Mounted = false;
};

class WriteFailure : public ::testing::TestWithParam<std::tuple<int, Failure>> {};

TEST_P(WriteFailure, ShowsErrorAndKeepsPreviousFile) {
    const Writer &writer = Writers[std::get<0>(GetParam())];
    const Failure failure = std::get<1>(GetParam());
    TempFolder temp;
    std::unique_ptr<SmallDisk> disk;
    QString root = temp.path();
    if (failure == Failure::DiskFull || failure == Failure::DiskNearlyFull) {
        root = temp.file(QStringLiteral("disk"));
        ASSERT_TRUE(QDir().mkpath(root));
        disk = std::make_unique<SmallDisk>(root);
        if (!disk->IsMounted())
            GTEST_SKIP() << "a small file system can be mounted only as root";
    }
    const QString folder = root + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(folder));

    // What the writer writes when nothing fails; it writes past the limit and the free space.
    QByteArray written;
    {
        TempFolder scratch;
        const QString scratchFolder = scratch.file(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(scratchFolder));
        writer.Prepare(scratchFolder);
        writer.Write(scratchFolder, SizeFor(failure));
        QFile file(writer.Target(scratchFolder));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        written = file.readAll();
        ASSERT_GT(written.size(), qsizetype(2 * FileSizeLimit));
    }

    writer.Prepare(folder);
    const QString target = writer.Target(folder);
    bool dropRights = false;
    const auto forbidNewFiles = [&](QFileDevice::Permissions file) {
        ASSERT_TRUE(QFile::exists(target));
        QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
        ASSERT_TRUE(QFile::setPermissions(target, file));
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x5555)));
        // Root ignores permissions: the write then runs as an ordinary user.
        dropRights = PermissionsIgnored(folder);
    };
    switch (failure) {
    case Failure::UnwritableFolder:
        forbidNewFiles(QFileDevice::Permissions(0x4444));
        break;
    case Failure::FolderForbidsNewFiles:
    case Failure::InPlaceSizeLimit:
        forbidNewFiles(QFileDevice::Permissions(0x6666));
        break;
    case Failure::SmallFileSizeLimit:
    case Failure::LargeFileSizeLimit:
        ASSERT_TRUE(QFile::exists(target));
        break;
    case Failure::DiskFull:
    case Failure::DiskNearlyFull:
        disk->Fill(root + QStringLiteral("/filler"), failure == Failure::DiskFull ? 0 : 4096);
        break;
    case Failure::TargetIsFolder:
        ASSERT_TRUE(QFile::remove(target));
        ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/inside")));
        break;
    case Failure::ParentIsFile:
        // The whole store or list lives under a name that is a file.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a file, not a folder");
        break;
    }

    const QMap<QString, QByteArray> before = Snapshot(root);
    const int code = WriteInChild(writer, folder, failure, dropRights);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (code == CannotDropRights)
        GTEST_SKIP() << "running as root without the right to become another user";
    EXPECT_EQ(code, AsExpected) << "10: no error, 11: not the user's error, 12: wrong text";
    QMap<QString, QByteArray> after = Snapshot(root);
    EXPECT_EQ(after.keys(), before.keys()) << "a file left behind or lost";
    if (writer.Expected(folder, failure).isEmpty()) {
        const QString name = QDir(root).relativeFilePath(target);
        EXPECT_TRUE(after.value(name) == written) << "not written in place";
        after.remove(name);
        // The value whose entry was written changed with it.
        for (const QString &key : after.keys())
            if (key.startsWith(QStringLiteral("store/")))
                after.remove(key);
    }
    for (const QString &name : after.keys())
        EXPECT_TRUE(after.value(name) == before.value(name)) << qPrintable(name) << " changed";
}

std::string CaseName(const ::testing::TestParamInfo<WriteFailure::ParamType> &info) {
    return std::string(Writers[std::get<0>(info.param)].Name) + "_" +
           FailureName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    AllWriters, WriteFailure,
    ::testing::Combine(::testing::Range(0, int(std::size(Writers))),
                       ::testing::Values(Failure::UnwritableFolder, Failure::FolderForbidsNewFiles,
                                         Failure::InPlaceSizeLimit, Failure::SmallFileSizeLimit,
                                         Failure::LargeFileSizeLimit, Failure::DiskFull,
                                         Failure::DiskNearlyFull, Failure::TargetIsFolder,
                                         Failure::ParentIsFile)),
    CaseName);

// ---------------------------------------------------------------------------------------
// Huge inputs. The bounds are generous for a slow, sanitized build on a busy machine, yet
// a quadratic pass over these sizes would take hours.

constexpr qint64 TimeBoundMs = 60000;

QByteArray Repeated(const QByteArray &line, int count) {
    QByteArray bytes;
    bytes.reserve(line.size() * count);
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

const QByteArray Megabytes = QByteArray(8 * 1024 * 1024, 'a');

TEST(LargeInput, ListFileOfAMillionLinesOrOneHugeLine) {
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ParseListLines(
                  ParseLines(Repeated("C:\\Pictures\\Holiday\\sea.jpg|C|1024x768\r\n", 1000000)),
                  PathStyle::Windows)
                  .size(),
              1000000u);
    const auto huge =
        ParseListLines(ParseLines(Megabytes + "/sea.jpg|B|1x1\r\n"), PathStyle::Posix);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].Path.size(), Megabytes.size() + 8);
    EXPECT_EQ(huge[0].Type, QStringLiteral("JPG"));
    // Separators everywhere: the first and the last one are found once each.
    const auto bars =
        ParseListLines(ParseLines(QByteArray(8 * 1024 * 1024, '|')), PathStyle::Windows);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].Attribute, QStringLiteral("|"));
    EXPECT_THROW(ParseListLines(ParseLines(Megabytes), PathStyle::Windows), ERangeError);
    EXPECT_LT(timer.elapsed(), TimeBoundMs);
}

TEST(LargeInput, OptionFileOfAMillionLinesOrOneHugeLine) {
    QElapsedTimer timer;
    timer.start();
    // Lines of a header's length make every section search compare each of them.
    Options options;
    ReadOptionLines(
        ParseLines(Repeated("[Attribut_]\r\n", 1000000) + "[BgPicture]\r\n/fon.bmp\r\n"), options,
        QSize(1024, 768));
    EXPECT_EQ(options.BgPicture, QStringLiteral("/fon.bmp"));
    ReadOptionLines(ParseLines("[BgPicture]\r\n" + Megabytes), options, QSize(1024, 768));
    EXPECT_EQ(options.BgPicture.size(), Megabytes.size());
    // A million digits are no number.
    EXPECT_THROW(ReadOptionLines(ParseLines("[Working Area]\r\n" + QByteArray(1024 * 1024, '7')),
                                 options, QSize(1024, 768)),
                 EConvertError);
    EXPECT_LT(timer.elapsed(), TimeBoundMs);
}

TEST(LargeInput, StateFileOfAMillionLines) {
    QElapsedTimer timer;
    timer.start();
    const QStringList lines =
        ParseLines("active=2\r\ndelete file\r\n/a.bmp\r\n" + Repeated("x\r\n", 1000000));
    EXPECT_EQ(RecordedBitmap(lines), QStringLiteral("/a.bmp"));
    EXPECT_LT(timer.elapsed(), TimeBoundMs);
}

} // namespace
