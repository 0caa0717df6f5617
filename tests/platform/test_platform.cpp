#include "CursorFile.h"
#include "Dialogs.h"
#include "Errors.h"
#include "FileRegistry.h"
#include "Paths.h"
#include "Registry.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <climits>

#include <gtest/gtest.h>

// --- Text files -------------------------------------------------------------------------

TEST(TextFile, LineEndsOnReading) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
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
    for (const Case &c : cases)
        EXPECT_EQ(ParseLines(c.bytes), c.lines) << c.bytes.toHex().constData();
}

TEST(TextFile, WritesCrLfAfterEveryLine) {
    EXPECT_EQ(FormatLines({}), QByteArray());
    EXPECT_EQ(FormatLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(FormatLines({"a", "b"}), QByteArray("a\r\nb\r\n"));
    const QStringList russian = {QStringLiteral("D:\\Фото\\море.jpg|C|1024x768")};
    EXPECT_EQ(ParseLines(FormatLines(russian)), russian);
}

TEST(TextFile, SaveReplacesAtomicallyAndReportsFailures) {
    TempFolder folder;
    const QString path = folder.file("list.txt");
    SaveLines(path, {"one", "two"});
    EXPECT_EQ(folder.read("list.txt"), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(LoadLines(path), QStringList({"one", "two"}));

    // A folder where the file should be: the error names the path, nothing is left behind.
    QDir(folder.path()).mkdir("taken");
    try {
        SaveLines(folder.file("taken"), {"x"});
        FAIL() << "no error";
    } catch (const EFCreateError &error) {
        EXPECT_EQ(error.message(), "Cannot create file " + folder.file("taken"));
    }
    try {
        LoadLines(folder.file("missing.txt"));
        FAIL() << "no error";
    } catch (const EFOpenError &error) {
        EXPECT_EQ(error.message(), "Cannot open file " + folder.file("missing.txt"));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"list.txt"}));
}

// --- Paths ------------------------------------------------------------------------------

TEST(Paths, RulesForBothStyles) {
    const auto W = PathStyle::Windows;
    const auto P = PathStyle::Posix;
    EXPECT_EQ(ExtractFileName("D:\\Фото\\море.jpg", W), "море.jpg");
    EXPECT_EQ(ExtractFileName("D:README", W), "README");
    EXPECT_EQ(ExtractFileName("/home/a/b.c.jpg", P), "b.c.jpg");
    EXPECT_EQ(ExtractFileName("a\\b.jpg", P), "a\\b.jpg");
    EXPECT_EQ(ExtractFileExt("D:\\a.b\\photo", W), "");
    EXPECT_EQ(ExtractFileExt("D:\\a\\my.photo.JPG", W), ".JPG");
    EXPECT_EQ(ExtractFileExt("/a.b/photo", P), "");
    EXPECT_EQ(JoinPath("C:\\", "x.jpg", W), "C:\\x.jpg");
    EXPECT_EQ(JoinPath("E:\\new", "x.jpg", W), "E:\\new\\x.jpg");
    EXPECT_EQ(JoinPath("/", "x.jpg", P), "/x.jpg");
    EXPECT_EQ(JoinPath("/new", "/x.jpg", P), "/new/x.jpg");
    EXPECT_EQ(LastSeparatorOn("D:\\a\\x.jpg", W), "\\x.jpg");
    EXPECT_EQ(LastSeparatorOn("x.jpg", W), "");
    EXPECT_EQ(UpperCaseAscii("море.jpg"), "море.JPG");
    EXPECT_EQ(ReplaceLastThree("SEA.JPG", "bmp"), "SEA.bmp");
    EXPECT_EQ(ReplaceLastThree("x.jpeg", "bmp"), "x.jbmp");
}

TEST(Errors, ExactTextsAndIntegerConversion) {
    EXPECT_EQ(EJpegError(53).message(), "JPEG error #53");
    EXPECT_EQ(EListError(10).message(), "List index out of bounds (10)");
    EXPECT_EQ(ERegistryError("BestWidth").message(), "Failed to set data for 'BestWidth'");
    EXPECT_EQ(EInvalidGraphic().message(), "Bitmap image is not valid");
    EXPECT_EQ(StrToInt("1024"), 1024);
    EXPECT_EQ(StrToInt("-5"), -5);
    EXPECT_EQ(StrToInt("$10"), 16);
    EXPECT_EQ(StrToInt("0x1f"), 31);
    EXPECT_EQ(StrToInt("-2147483648"), INT_MIN);
    EXPECT_EQ(StrToInt("2147483647"), INT_MAX);
    EXPECT_EQ(StrToInt("+007"), 7);
    for (const char *bad : {"", "scan", "12 ", " 12", "1.5", "99999999999", "2147483648",
                            "-2147483649", "-", "$", "--5", "$-5", "1e3", "$1g"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(bad));
        }
    }
}

TEST(Errors, GuardShowsTheErrorWithTheTitle) {
    SetApplicationTitle("Pictora v4.5");
    ErrorRecorder errors;
    bool after = false;
    Guarded([&] {
        throw EFOpenError("x.bmp");
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(errors.messages, QStringList({"Cannot open file x.bmp"}));
    EXPECT_EQ(errors.titles, QStringList({"Pictora v4.5"}));
}

// --- Registry store ---------------------------------------------------------------------

class RegistryStoreTest : public ::testing::Test {
protected:
    TempFolder Folder;
    QString StoreFolder() const { return Folder.file("registry"); }
    QString AutostartFolder() const { return Folder.file("autostart"); }
    std::shared_ptr<FileRegistryBackend> NewStore() const {
        return std::make_shared<FileRegistryBackend>(StoreFolder(), AutostartFolder());
    }
};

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
    EXPECT_FALSE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", false));
}

TEST_F(RegistryStoreTest, PersistsAcrossInstancesWithNamesWithoutCase) {
    {
        Registry registry(NewStore());
        registry.SetRootKey(RootKey::LocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", true));
        registry.WriteString("BestWidth", "1024");
        registry.WriteString("bestwidth", "800"); // the same value
        registry.CloseKey();
    }
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey("SOFTWARE\\quillmarsh\\PICTORA", false));
    EXPECT_EQ(registry.ReadString("BESTWIDTH"), "800");
    EXPECT_EQ(registry.ReadString("BestHeight"), "");

    // Deleting a key takes its subkeys with it.
    EXPECT_TRUE(registry.DeleteKey("\\Software\\Quillmarsh"));
    EXPECT_FALSE(registry.OpenKey("\\Software\\Quillmarsh\\Pictora", false));
    EXPECT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false));
}

TEST_F(RegistryStoreTest, WritingWithoutAnOpenKeyFailsWithTheValueName) {
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::CurrentUser);
    EXPECT_FALSE(registry.OpenKey("\\No\\Such\\Key", false));
    try {
        registry.WriteString("Wallpaper", "x");
        FAIL() << "no error";
    } catch (const ERegistryError &error) {
        EXPECT_EQ(error.message(), "Failed to set data for 'Wallpaper'");
    }
}

TEST_F(RegistryStoreTest, RunValuesAreMirroredAsAutostartEntries) {
    Registry registry(NewStore());
    registry.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(RunKey, false));
    registry.WriteString("Pict4.exe", "/opt/pictora/pict4");
    const QString entry = AutostartFolder() + "/Pict4.exe.desktop";
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Exec=\"/opt/pictora/pict4\"")) << text.constData();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    file.close();
    EXPECT_TRUE(registry.DeleteValue("pict4.EXE"));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(registry.ReadString("Pict4.exe"), "");

    EXPECT_TRUE(FileRegistryBackend::AutostartEntry("x", "/opt/my $dir/100%/pict4")
                    .contains("Exec=\"/opt/my \\$dir/100%%/pict4\"\n"));
}

// --- Cursor files -----------------------------------------------------------------------

namespace {
// A cursor file with one 32-bit image of the given size and hotspot.
QByteArray CursorBytes(int size, int hotX, int hotY) {
    QByteArray image;
    auto put32 = [](QByteArray &b, quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        b.append(bytes, 4);
    };
    auto put16 = [](QByteArray &b, quint16 v) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        b.append(bytes, 2);
    };
    put32(image, 40);
    put32(image, quint32(size));
    put32(image, quint32(size * 2));
    put16(image, 1);
    put16(image, 32);
    for (int i = 0; i < 6; ++i)
        put32(image, 0);
    for (int i = 0; i < size * size; ++i)
        put32(image, 0xff112233u);
    image.append(QByteArray(((size + 31) / 32) * 4 * size, '\0'));
    QByteArray file;
    put16(file, 0);
    put16(file, 2);
    put16(file, 1);
    file.append(char(size));
    file.append(char(size));
    file.append('\0');
    file.append('\0');
    put16(file, quint16(hotX));
    put16(file, quint16(hotY));
    put32(file, quint32(image.size()));
    put32(file, 22);
    return file + image;
}
} // namespace

TEST(CursorFile, ReadsImageAndHotspot) {
    const auto cursor = ParseCursorFile(CursorBytes(32, 12, 5));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->Image.size(), QSize(32, 32));
    EXPECT_EQ(cursor->HotSpot, QPoint(12, 5));
    EXPECT_EQ(cursor->Image.pixel(3, 3), 0xff112233u);
    // A hotspot outside the image is clamped onto it.
    EXPECT_EQ(ParseCursorFile(CursorBytes(16, 40, 3))->HotSpot, QPoint(15, 3));
}

TEST(CursorFile, BadFilesGiveNoCursor) {
    const QByteArray good = CursorBytes(16, 1, 1);
    QByteArray offsetPastEnd = good;
    qToLittleEndian<quint32>(quint32(good.size() + 10), offsetPastEnd.data() + 18);
    QByteArray hugeSize = good;
    qToLittleEndian<quint32>(0xfffffff0u, hugeSize.data() + 14);
    QByteArray icon = good; // type 1 is an icon, not a cursor
    icon[2] = 1;
    for (const QByteArray &bad : {QByteArray(), good.left(30), offsetPastEnd, hugeSize, icon})
        EXPECT_FALSE(ParseCursorFile(bad).has_value());

    TempFolder folder;
    EXPECT_FALSE(LoadCursorFile(folder.file("missing.cur")).has_value());
    EXPECT_TRUE(LoadCursorFile(folder.write("ok.cur", good)).has_value());
    EXPECT_TRUE(LoadCursorFile(QStringLiteral(PICTORA_ASSETS_DIR "/zoom in.cur")).has_value());
}

TEST_F(RegistryStoreTest, AnUnreadableHiveIsNeverOverwritten) {
    auto store = NewStore();
    Registry registry(store);
    registry.SetRootKey(RootKey::CurrentUser);
    ASSERT_TRUE(registry.OpenKey(DesktopKey, false));
    QFile hive(store->HiveFile(RootKey::CurrentUser));
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("{ damaged");
    hive.close();
    EXPECT_FALSE(registry.OpenKey("\\Software\\Quillmarsh", true));
    EXPECT_THROW(registry.WriteString("Wallpaper", "x"), ERegistryError);
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    EXPECT_EQ(hive.readAll(), QByteArray("{ damaged"));
}

TEST(Dialogs, FiltersListBothLetterCases) {
    EXPECT_EQ(QtFilterFromPairs("Файлы списка (*.iml)|*.IML"), "Файлы списка (*.iml) (*.IML *.iml)");
    EXPECT_EQ(QtFilterFromPairs("Images(*.bmp;*.jpg)|*.bmp;*.jpg"),
              "Images(*.bmp;*.jpg) (*.bmp *.BMP *.jpg *.JPG)");
}
