// Windows only: the program and pict4 as an ordinary user runs them, through the real
// registry. Nothing may be written where only an administrator may write: the machine's
// hive and the Windows directory are compared before and after. They are the user's own
// registry and folders, so this runs only under Wine, in the build's throwaway prefix.
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "app/Unit2.h"
#include "desktop/Win32Desktop.h"
#include "platform/Registry.h"
#include "platform/WindowsFolder.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QToolButton>

#include <windows.h>

#include <vector>

namespace {
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Every key and value under a key of the machine's hive, a value's data as a digest.
void ListKey(HKEY parent, const QString &path, QStringList &out) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, reinterpret_cast<const wchar_t *>(path.utf16()), 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        out << path + QStringLiteral(" (unreadable)");
        return;
    }
    out << path;
    DWORD longestName = 0;
    DWORD longestData = 0;
    DWORD longestKey = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestKey, nullptr, nullptr,
                     &longestName, &longestData, nullptr, nullptr);
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = DWORD(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(),
                          &dataSize) != ERROR_SUCCESS)
            break;
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char *>(data.data()), qsizetype(dataSize)),
            QCryptographicHash::Sha1);
        out << path + QStringLiteral(" : ") + QString::fromWCharArray(name.data(), int(nameSize)) +
                   QStringLiteral(" = ") + QString::number(type) + QLatin1Char(' ') +
                   QString::fromLatin1(digest.toHex());
    }
    std::vector<wchar_t> child(longestKey + 2);
    QStringList children;
    for (DWORD i = 0;; ++i) {
        DWORD childSize = DWORD(child.size());
        if (RegEnumKeyExW(key, i, child.data(), &childSize, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        children << QString::fromWCharArray(child.data(), int(childSize));
    }
    RegCloseKey(key);
    for (const QString &name : children)
        ListKey(parent, path.isEmpty() ? name : path + QLatin1Char('\\') + name, out);
}

QStringList MachineHive() {
    QStringList listing;
    // The hardware key is made afresh by the system at every start.
    for (const QString &root : {QStringLiteral("SOFTWARE"), QStringLiteral("SYSTEM")})
        ListKey(HKEY_LOCAL_MACHINE, root, listing);
    return listing;
}

QStringList WindowsFiles() {
    const QString windows = SystemWindowsFolder();
    QStringList listing;
    QDirIterator it(windows, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        listing << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                       QLatin1Char(' ') + QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    listing.sort();
    return listing;
}

QStringList Differences(const QStringList &before, const QStringList &after) {
    const QSet<QString> was(before.begin(), before.end());
    const QSet<QString> is(after.begin(), after.end());
    QStringList changed;
    for (const QString &line : after)
        if (!was.contains(line))
            changed << QStringLiteral("+ ") + line;
    for (const QString &line : before)
        if (!is.contains(line))
            changed << QStringLiteral("- ") + line;
    return changed;
}

QString UserValue(const QString &key, const QString &name) {
    ::Registry registry;
    registry.SetRootKey(RootKey::CurrentUser);
    if (!registry.OpenKey(key, false))
        return QStringLiteral("<absent>");
    return registry.ReadValue(name).value_or(QStringLiteral("<absent>"));
}
} // namespace

class OrdinaryUser : public AppFixture {
protected:
    void SetUp() override {
        if (!UnderWine())
            GTEST_SKIP() << "writes the user's own registry and folders: run under Wine only";
        AppFixture::SetUp();
        // The folders and registry pict4 finds as well: the user's own.
        QStandardPaths::setTestModeEnabled(false);
        SetSystemRegistry(nullptr);
    }
    void TearDown() override {
        if (!UnderWine())
            return;
        AppFixture::TearDown();
        QStandardPaths::setTestModeEnabled(true);
    }
};

TEST_F(OrdinaryUser, EnablingPict4AndDisablingWriteNothingForTheMachine) {
    const QStringList machineBefore = MachineHive();
    const QStringList windowsBefore = WindowsFiles();
    ASSERT_GT(machineBefore.size(), 100);
    ASSERT_GT(windowsBefore.size(), 100);

    std::vector<PictureEntry> entries;
    for (const QString name : {"Αθήνα.bmp", "東京.jpg", "один.bmp"}) {
        if (name.endsWith("jpg"))
            WriteTestJpeg(Data.file(name), 40, 30);
        else
            WriteTestBmp(Data.file(name), 40, 30);
        entries.push_back({name, "S", name.right(3).toUpper(), "0", Data.file(name)});
    }
    StartApp();
    UseDesktop(std::make_unique<Win32Desktop>());
    Form1->Pictures->ReplaceAll(entries);
    Form1->sp1Click();
    const QString windows = Form1->WindowsDir;
    StopApp();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(windows, QDir::toNativeSeparators(
                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           "/Pictora/Windows"));
    EXPECT_TRUE(QFileInfo(StateFileFor(windows)).isFile());
    EXPECT_NE(UserValue(RunKey, CompanionValueName), "<absent>");
    EXPECT_NE(UserValue(ProgramKey, "BestWidth"), "<absent>");
    const QString enabled = UserValue(DesktopKey, "Wallpaper");
    EXPECT_TRUE(QFileInfo(enabled).isFile()) << enabled.toStdString();

    QProcess pict4;
    pict4.start(QStringLiteral(PICTORA_PICT4), {QStringLiteral("--next")});
    ASSERT_TRUE(pict4.waitForFinished(60000));
    EXPECT_EQ(pict4.exitCode(), 0) << pict4.readAllStandardError().toStdString();
    const QString changed = UserValue(DesktopKey, "Wallpaper");
    EXPECT_NE(changed, enabled);
    EXPECT_TRUE(QFileInfo(changed).isFile()) << changed.toStdString();

    StartApp();
    Form1->sp2Click();
    StopApp();
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    EXPECT_EQ(UserValue(RunKey, CompanionValueName), "<absent>");
    EXPECT_EQ(UserValue(ProgramKey, "BestWidth"), "<absent>");
    EXPECT_FALSE(QFileInfo::exists(StateFileFor(windows)));

    EXPECT_EQ(Differences(machineBefore, MachineHive()), QStringList());
    EXPECT_EQ(Differences(windowsBefore, WindowsFiles()), QStringList());
}
