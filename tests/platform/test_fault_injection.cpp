// Every writer under injected failure: it must show its error and leave what was there
// byte for byte, with no temporary file beside it. And readers of outside data must stay
// linear on huge inputs.
#include "Activation.h"
#include "Errors.h"
#include "FileRegistry.h"
#include "ListFile.h"
#include "OptionsFile.h"
#include "Pictures.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TextFile.h"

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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------------------
// The writers. Each writes well over FileSizeLimit bytes, so the limit cuts it mid-write.

constexpr rlim_t FileSizeLimit = 16 * 1024;

std::vector<PictureEntry> ManyEntries() {
    std::vector<PictureEntry> entries;
    for (int i = 0; i < 2000; ++i)
        entries.push_back(ParseListLine(QStringLiteral("/pictures/holiday/picture%1.jpg|S|1024x768").arg(i)));
    return entries;
}

QImage NoisyImage() {
    QImage image(256, 256, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

const QString LongName = QStringLiteral("/pictures/") + QString(64 * 1024, QLatin1Char('x')) +
                         QStringLiteral(".bmp");

struct Writer {
    const char *Name;
    // The file the writer replaces, inside `folder`.
    QString (*Target)(const QString &folder);
    // Prepares the previous contents (the writer's own earlier output where that matters).
    void (*Prepare)(const QString &folder);
    // Writes; throws what the user would see.
    void (*Write)(const QString &folder);
    // The error text the user must see.
    QString (*Expected)(const QString &folder);
};

QString InFolder(const QString &folder, const char *name) {
    return folder + QLatin1Char('/') + QLatin1String(name);
}

void WritePrevious(const QString &path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("previous contents\r\n");
}

QString CannotCreate(const QString &path) { return QStringLiteral("Cannot create file %1").arg(path); }

// The registry store: its hive file in the store's folder. The key exists beforehand, so
// the failing call is the value's write itself.
// (No value here is under the Run key, so the autostart folder is never written.)
std::shared_ptr<FileRegistryBackend> StoreBackend(const QString &folder) {
    return std::make_shared<FileRegistryBackend>(folder, folder + QStringLiteral("/autostart"));
}

QString HivePath(const QString &folder) { return StoreBackend(folder)->HiveFile(RootKey::LocalMachine); }

Registry StoreAt(const QString &folder) { return Registry(StoreBackend(folder)); }

const Writer Writers[] = {
    {"ListFile", [](const QString &f) { return InFolder(f, "list.iml"); },
     [](const QString &f) { WritePrevious(InFolder(f, "list.iml")); },
     [](const QString &f) { WriteListFile(InFolder(f, "list.iml"), ManyEntries()); },
     [](const QString &f) { return CannotCreate(InFolder(f, "list.iml")); }},
    {"OptionFile", [](const QString &f) { return InFolder(f, "options.ini"); },
     [](const QString &f) { WritePrevious(InFolder(f, "options.ini")); },
     [](const QString &f) {
         Options options;
         options.BgPicture = LongName;
         SaveLines(InFolder(f, "options.ini"), WriteOptionLines(options, QString(), QSize(1024, 768)));
     },
     [](const QString &f) { return CannotCreate(InFolder(f, "options.ini")); }},
    {"ExportedList", [](const QString &f) { return InFolder(f, "PictoraPics.ini"); },
     [](const QString &f) { WritePrevious(InFolder(f, "PictoraPics.ini")); },
     [](const QString &f) {
         const std::vector<PictureEntry> entries = ManyEntries();
         std::vector<int> order(entries.size());
         for (size_t i = 0; i < order.size(); ++i)
             order[i] = int(order.size() - 1 - i);
         SaveExportedList(entries, order, InFolder(f, "PictoraPics.ini"));
     },
     [](const QString &f) { return CannotCreate(InFolder(f, "PictoraPics.ini")); }},
    {"StateFile", [](const QString &f) { return InFolder(f, "pictora.ini"); },
     [](const QString &f) {
         SaveLines(InFolder(f, "pictora.ini"),
                   {ActiveLine, DeleteFileLine, QStringLiteral("/pictures/sea.bmp")});
     },
     [](const QString &f) {
         SaveLines(InFolder(f, "pictora.ini"), {ActiveLine, DeleteFileLine, LongName});
     },
     [](const QString &f) { return CannotCreate(InFolder(f, "pictora.ini")); }},
    {"Bitmap", [](const QString &f) { return InFolder(f, "sea.bmp"); },
     [](const QString &f) { WriteTestBmp(InFolder(f, "sea.bmp"), 3, 2); },
     [](const QString &f) {
         WorkBitmap bitmap;
         bitmap.SetImage(NoisyImage());
         bitmap.SaveToFile(InFolder(f, "sea.bmp"));
     },
     [](const QString &f) { return CannotCreate(InFolder(f, "sea.bmp")); }},
    {"Jpeg", [](const QString &f) { return InFolder(f, "sea.jpg"); },
     [](const QString &f) { WriteTestJpeg(InFolder(f, "sea.jpg"), 3, 2); },
     [](const QString &f) {
         WorkBitmap bitmap;
         bitmap.SetImage(NoisyImage());
         WorkJpeg jpeg;
         jpeg.Assign(bitmap);
         jpeg.SaveToFile(InFolder(f, "sea.jpg"));
     },
     [](const QString &f) { return CannotCreate(InFolder(f, "sea.jpg")); }},
    {"RegistryStore", HivePath,
     [](const QString &f) {
         Registry registry = StoreAt(f);
         registry.SetRootKey(RootKey::LocalMachine);
         ASSERT_TRUE(registry.OpenKey(ProgramKey, true));
         registry.WriteString(QStringLiteral("BestWidth"), QStringLiteral("800"));
     },
     [](const QString &f) {
         Registry registry = StoreAt(f);
         registry.SetRootKey(RootKey::LocalMachine);
         registry.OpenKey(ProgramKey, false);
         registry.WriteString(QStringLiteral("BestWidth"), QString(64 * 1024, QLatin1Char('9')));
     },
     [](const QString &) { return ERegistryError(QStringLiteral("BestWidth")).message(); }},
};

// ---------------------------------------------------------------------------------------
// The failures.

enum class Failure {
    UnwritableFolder, // the folder's permissions forbid writing
    FileSizeLimit,    // the disk fills up mid-write
    TargetIsFolder,   // a folder has the file's name
    ParentIsFile,     // the file's folder is a file
};

const char *FailureName(Failure failure) {
    switch (failure) {
    case Failure::UnwritableFolder: return "UnwritableFolder";
    case Failure::FileSizeLimit: return "FileSizeLimit";
    case Failure::TargetIsFolder: return "TargetIsFolder";
    case Failure::ParentIsFile: return "ParentIsFile";
    }
    return "";
}

void PrintTo(Failure failure, std::ostream *out) { *out << FailureName(failure); }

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
enum : int { GotExpectedError = 0, NoError = 10, WrongError = 11, WrongText = 12, CannotDropRights = 77 };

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

// Runs the write in a child process under the failure and returns its exit code.
int WriteInChild(const Writer &writer, const QString &folder, Failure failure, bool dropRights) {
    const pid_t child = fork();
    if (child == 0) {
        if (dropRights && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(CannotDropRights);
        if (failure == Failure::FileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = FileSizeLimit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        int code = NoError;
        try {
            writer.Write(folder);
        } catch (const PlatformError &error) {
            const QString expected = writer.Expected(folder);
            code = error.message() == expected ? GotExpectedError : WrongText;
            if (code != GotExpectedError)
                fprintf(stderr, "got \"%s\"\nwanted \"%s\"\n", qPrintable(error.message().left(300)),
                        qPrintable(expected.left(300)));
        } catch (...) {
            code = WrongError;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class WriteFailure : public ::testing::TestWithParam<std::tuple<int, Failure>> {};

TEST_P(WriteFailure, ShowsErrorAndKeepsPreviousFile) {
    const Writer &writer = Writers[std::get<0>(GetParam())];
    const Failure failure = std::get<1>(GetParam());
    TempFolder temp;
    const QString folder = temp.file(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(folder));

    // The writer works when nothing fails, and writes past the limit.
    {
        TempFolder scratch;
        writer.Prepare(scratch.path());
        writer.Write(scratch.path());
        ASSERT_GT(QFileInfo(writer.Target(scratch.path())).size(), qint64(2 * FileSizeLimit));
    }

    writer.Prepare(folder);
    const QString target = writer.Target(folder);
    bool dropRights = false;
    switch (failure) {
    case Failure::UnwritableFolder:
        ASSERT_TRUE(QFile::exists(target));
        QFile::setPermissions(temp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup);
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
        // Root ignores permissions: the write then runs as an ordinary user.
        dropRights = PermissionsIgnored(folder);
        break;
    case Failure::FileSizeLimit:
        ASSERT_TRUE(QFile::exists(target));
        break;
    case Failure::TargetIsFolder:
        ASSERT_TRUE(QFile::remove(target));
        ASSERT_TRUE(QDir().mkpath(target));
        temp.write(QStringLiteral("target/") + QFileInfo(target).fileName() + QStringLiteral("/inside.txt"),
                   "kept");
        break;
    case Failure::ParentIsFile:
        // The whole store or list lives under a name that is a file.
        ASSERT_TRUE(QDir(folder).removeRecursively());
        temp.write(QStringLiteral("target"), "a file, not a folder");
        break;
    }

    const QMap<QString, QByteArray> before = Snapshot(temp.path());
    const int code = WriteInChild(writer, folder, failure, dropRights);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (code == CannotDropRights)
        GTEST_SKIP() << "running as root without the right to become another user";
    EXPECT_EQ(code, GotExpectedError) << "10: no error, 11: not the user's error, 12: wrong text";
    const QMap<QString, QByteArray> after = Snapshot(temp.path());
    EXPECT_EQ(after.keys(), before.keys());
    EXPECT_TRUE(after == before) << "a previous file changed";
}

std::string CaseName(const ::testing::TestParamInfo<WriteFailure::ParamType> &info) {
    return std::string(Writers[std::get<0>(info.param)].Name) + "_" + FailureName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(AllWriters, WriteFailure,
                         ::testing::Combine(::testing::Range(0, int(std::size(Writers))),
                                            ::testing::Values(Failure::UnwritableFolder,
                                                              Failure::FileSizeLimit,
                                                              Failure::TargetIsFolder,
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
    EXPECT_EQ(ParseListLines(ParseLines(Repeated("C:\\Pictures\\Holiday\\sea.jpg|C|1024x768\r\n", 1000000)),
                             PathStyle::Windows)
                  .size(),
              1000000u);
    const auto huge = ParseListLines(ParseLines(Megabytes + "/sea.jpg|B|1x1\r\n"), PathStyle::Posix);
    ASSERT_EQ(huge.size(), 1u);
    EXPECT_EQ(huge[0].Path.size(), Megabytes.size() + 8);
    EXPECT_EQ(huge[0].Type, QStringLiteral("JPG"));
    // Separators everywhere: the first and the last one are found once each.
    const auto bars = ParseListLines(ParseLines(QByteArray(8 * 1024 * 1024, '|')), PathStyle::Windows);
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
    ReadOptionLines(ParseLines(Repeated("[Attribut_]\r\n", 1000000) + "[BgPicture]\r\n/fon.bmp\r\n"),
                    options, QSize(1024, 768));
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
    const QStringList lines = ParseLines("active=2\r\ndelete file\r\n/a.bmp\r\n" + Repeated("x\r\n", 1000000));
    EXPECT_EQ(RecordedBitmap(lines), QStringLiteral("/a.bmp"));
    EXPECT_LT(timer.elapsed(), TimeBoundMs);
}

} // namespace
