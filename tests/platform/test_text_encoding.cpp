// Names the ANSI code page cannot hold, and the user's own hive and folders on Windows.
#include "platform/FileRegistry.h"
#include "platform/PerUserRegistry.h"
#include "platform/Registry.h"
#include "platform/TextEncoding.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {
const QString Greek = QStringLiteral("C:\\Фото\\Αθήνα.jpg");
const QString Cjk = QStringLiteral("C:\\Фото\\東京.jpg");
const QString Emoji = QStringLiteral("C:\\Фото\\🌅.jpg");

QByteArray Marked(const QString &text) {
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}
} // namespace

TEST(TextEncoding, ANameTheCodePageCannotHoldMakesTheFileUtf8WithAMark) {
    struct Case {
        CodePage page;
        QString line;
        QByteArray bytes; // as written
    };
    const Case cases[] = {
        // What fits stays in the code page, byte for byte as it always was.
        {1251, QStringLiteral("C:\\Фото\\один.jpg|C"),
         "C:\\\xD4\xEE\xF2\xEE\\\xEE\xE4\xE8\xED.jpg|C\r\n"},
        {1252, QStringLiteral("C:\\Photos\\café.jpg|S"), "C:\\Photos\\caf\xE9.jpg|S\r\n"},
        {1251, Greek, Marked(Greek + "\r\n")},
        {1251, Cjk, Marked(Cjk + "\r\n")},
        {1251, Emoji, Marked(Emoji + "\r\n")},
        {1252, Greek, Marked(Greek + "\r\n")},
        {1252, Cjk, Marked(Cjk + "\r\n")},
        {1252, Emoji, Marked(Emoji + "\r\n")},
        // Cyrillic under 1252, and a letter 1252 would only approximate ("A" for "Ā").
        {1252, QStringLiteral("один.jpg"), Marked(QStringLiteral("один.jpg\r\n"))},
        {1252, QStringLiteral("Ātrs.jpg"), Marked(QStringLiteral("Ātrs.jpg\r\n"))},
        // Bytes that would begin as the mark does are written as UTF-8 too.
        {1252, QStringLiteral("ï»¿.jpg"), Marked(QStringLiteral("ï»¿.jpg\r\n"))},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = FormatLines({c.line}, c.page);
        EXPECT_EQ(bytes, c.bytes) << c.page << " " << c.line.toStdString();
        EXPECT_EQ(ParseLines(bytes, c.page), QStringList{c.line})
            << c.page << " " << c.line.toStdString();
        EXPECT_FALSE(bytes.contains('?')) << c.line.toStdString();
    }
    // One name is enough: every line of the file is then UTF-8.
    const QStringList mixed = {QStringLiteral("один.jpg"), Greek, QStringLiteral("два.jpg")};
    EXPECT_EQ(FormatLines(mixed, 1251), Marked(mixed.join("\r\n") + "\r\n"));
    EXPECT_EQ(ParseLines(FormatLines(mixed, 1251), 1251), mixed);
}

TEST(TextEncoding, FilesWithoutAMarkAreReadInTheCodePage) {
    EXPECT_EQ(ParseLines("\xEE\xE4\xE8\xED.jpg\r\n", 1251), QStringList{"один.jpg"});
    EXPECT_EQ(ParseLines("caf\xE9.jpg\r\n", 1252), QStringList{"café.jpg"});
    // A mark alone is an empty file; a NUL still ends the text after it.
    EXPECT_EQ(ParseLines("\xEF\xBB\xBF", 1251), QStringList());
    EXPECT_EQ(ParseLines(QByteArray("\xEF\xBB\xBF\xCE\xB1\r\nb\0c", 10), 1252),
              QStringList({"α", "b"}));
}

TEST(TextEncoding, SavedAndLoadedInTheSystemsOwnCodePage) {
    TempFolder folder;
    const QStringList lines = {Greek, Cjk, Emoji, QStringLiteral("C:\\Фото\\один.jpg|C")};
    SaveLines(folder.file("list.iml"), lines);
    EXPECT_EQ(LoadLines(folder.file("list.iml")), lines);
    EXPECT_FALSE(folder.read("list.iml").contains('?'));
}

// --- The user's own hive and folders ----------------------------------------------------

TEST(PerUserRegistry, TheMachinesHiveIsNeitherReadNorWritten) {
    TempFolder folder;
    auto store = std::make_shared<FileRegistryBackend>(folder.file("registry"));
    store->WriteString(RootKey::CurrentUser, DesktopKey, "Wallpaper", "x");
    const QString machineHive = store->HiveFile(RootKey::LocalMachine);
    ASSERT_FALSE(QFileInfo::exists(machineHive));

    Registry registry(std::make_shared<PerUserRegistry>(store, folder.file("Local")));
    registry.SetRootKey(RootKey::LocalMachine);
    ASSERT_TRUE(registry.OpenKey("Software\\Quillmarsh\\Pictora", true));
    registry.WriteString("BestWidth", "800");
    EXPECT_EQ(registry.ReadString("bestwidth"), "800");
    ASSERT_TRUE(registry.OpenKey(RunKey, true));
    registry.WriteString("Pict4.exe", "C:\\Pictora\\pict4.exe");
    EXPECT_EQ(store->ReadString(RootKey::CurrentUser, "Software\\Quillmarsh\\Pictora", "BestWidth"),
              "800");
    EXPECT_EQ(store->ReadString(RootKey::CurrentUser, RunKey, "Pict4.exe"),
              "C:\\Pictora\\pict4.exe");
    EXPECT_TRUE(registry.DeleteValue("Pict4.exe"));
    EXPECT_TRUE(registry.DeleteKey("Software\\Quillmarsh"));
    EXPECT_FALSE(store->KeyExists(RootKey::CurrentUser, "Software\\Quillmarsh"));

    // The Windows directory's part is the user's own folder, made with its System folder.
    const QString windows = registry.WindowsDirectory();
    EXPECT_EQ(windows, QDir::toNativeSeparators(folder.file("Local/Pictora/Windows")));
    EXPECT_TRUE(QFileInfo(folder.file("Local/Pictora/Windows/System")).isDir());
    EXPECT_FALSE(QFileInfo::exists(machineHive));
    EXPECT_FALSE(QFileInfo::exists(store->WindowsFolder()));
}
