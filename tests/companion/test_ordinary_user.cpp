// Windows only: enabling, pict4 and disabling as an ordinary user runs them, through the
// real registry, the Windows desktop and the real pict4.exe. Nothing may be written where
// only an administrator may write: the machine's hive and the Windows directory are compared
// before and after. They are the user's own registry and folders, so this runs only under
// Wine, in the build's throwaway prefix. On QtGui alone, with a main of its own: what it
// tests needs no window.
#include "activation/ActivationFiles.h"
#include "activation/ActivationValues.h"
#include "activation/Disabling.h"
#include "activation/Enabling.h"
#include "desktop/DesktopSession.h"
#include "desktop/Win32Desktop.h"
#include "imaging/Pictures.h"
#include "platform/Registry.h"
#include "platform/WindowsFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {
// Wine's ntdll exports wine_get_version and a Windows ntdll does not, so finding that export is
// taken as running under Wine.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Every key and value under a key of the machine's hive, a value's data as a digest.
void ListKey(HKEY parent, const QString &path, QStringList &out) {
    // Writes the key's path, then one line per value, then recurses into each subkey. A key that
    // cannot be opened is listed as unreadable rather than skipped, so a change in its access
    // still shows up as a difference.
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, reinterpret_cast<const wchar_t *>(path.utf16()), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        out << path + QStringLiteral(" (unreadable)");
        return;
    }
    out << path;
    DWORD longestName = 0;
    DWORD longestData = 0;
    DWORD longestKey = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &longestKey, nullptr, nullptr,
                     &longestName, &longestData, nullptr, nullptr);
    // The query gives the longest value name in characters without its terminator, and the longest
    // data in bytes; two extra units leave room for the terminator.
    std::vector<wchar_t> name(longestName + 2);
    std::vector<BYTE> data(longestData + 2);
    for (DWORD i = 0;; ++i) {
        // Both sizes are reset on each pass because RegEnumValueW overwrites them with what it
        // read. The loop stops at the first failure, normally when no values are left.
        DWORD nameSize = DWORD(name.size());
        DWORD dataSize = DWORD(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            break;
        // Hashing keeps each line short while any change to a value's bytes still changes its
        // line.
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char *>(data.data()), qsizetype(dataSize)),
            QCryptographicHash::Sha1);
        out << path + QStringLiteral(" : ") + QString::fromWCharArray(name.data(), int(nameSize)) +
                   QStringLiteral(" = ") + QString::number(type) + QLatin1Char(' ') +
                   QString::fromLatin1(digest.toHex());
    }
    std::vector<wchar_t> child(longestKey + 2);
    QStringList children;
    // Subkey names are gathered first and the handle is closed before recursing, so open handles
    // do not pile up with depth.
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

// Lists SOFTWARE and SYSTEM under the machine's hive. The order does not matter, because
// Differences compares the lines as sets.
QStringList MachineHive() {
    QStringList listing;
    // The hardware key is made afresh by the system at every start.
    for (const QString &root : {QStringLiteral("SOFTWARE"), QStringLiteral("SYSTEM")})
        ListKey(HKEY_LOCAL_MACHINE, root, listing);
    return listing;
}

// Lists every entry under the system's Windows folder, including hidden and system files, as path,
// size and modification time in milliseconds. Any write that changes a file's size or time changes
// its line.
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

// Lines found only after are marked "+ " and lines found only before are marked "- ". For example,
// before {a, b} and after {b, c} give "+ c" and "- a". Repeated lines collapse, and an empty
// result means the two sets match.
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

// Reads from the current user's hive. A missing key and a missing value both give the same marker,
// so callers compare against a single string.
QString UserValue(const QString &key, const QString &name) {
    ::Registry registry;
    registry.SetRootKey(RootKey::CurrentUser);
    if (!registry.OpenKey(key, false))
        return QStringLiteral("<absent>");
    return registry.ReadValue(name).value_or(QStringLiteral("<absent>"));
}
} // namespace

TEST(OrdinaryUser, EnablingPict4AndDisablingWriteNothingForTheMachine) {
    if (!UnderWine())
        GTEST_SKIP() << "writes the user's own registry and folders: run under Wine only";
    const QStringList machineBefore = MachineHive();
    const QStringList windowsBefore = WindowsFiles();
    // The listings must have real content, or an empty listing before and after would pass the
    // final comparison without testing anything.
    ASSERT_GT(machineBefore.size(), 100);
    ASSERT_GT(windowsBefore.size(), 100);

    // Names no ANSI code page holds whole; the JPEG becomes a bitmap of the program's own.
    QTemporaryDir pictures;
    std::vector<PictureEntry> entries;
    for (const QString name : {"Αθήνα.bmp", "東京.jpg", "🌅.bmp"}) {
        const QString path = QDir::toNativeSeparators(pictures.filePath(name));
        QImage image(40, 30, QImage::Format_RGB888);
        image.fill(Qt::darkCyan);
        QImageWriter writer(path, name.endsWith("jpg") ? "jpeg" : "bmp");
        ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
        // Each entry carries the file's name, "S", the upper-cased last three letters (for example
        // "JPG" for 東京.jpg), "0" and the file's native path.
        entries.push_back({name, "S", name.right(3).toUpper(), "0", path});
    }

    Registry registry;
    EnableRequest request;
    request.Wallpaper.WindowsDir = registry.WindowsDirectory();
    request.Wallpaper.StateFile = StateFileFor(request.Wallpaper.WindowsDir);
    request.Wallpaper.Screen = QSize(800, 600);
    request.Wallpaper.BestWidth = 800;
    request.Wallpaper.BestHeight = 600;
    request.ProgramDir = QFileInfo(QStringLiteral(PICTORA_PICT4)).absolutePath();
    DesktopSession session(std::make_unique<Win32Desktop>());
    session.SetScreenSize(QSize(800, 600));
    BitmapPicture bitmap;
    JpegPicture jpeg;
    ASSERT_TRUE(EnableActivation(entries, request, session, registry, bitmap, jpeg));
    const QString windows = request.Wallpaper.WindowsDir;
    // The folder used must be under the user's own generic data location, not the system's Windows
    // directory.
    EXPECT_EQ(windows, QDir::toNativeSeparators(
                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           "/Pictora/Windows"));
    EXPECT_TRUE(QFileInfo(StateFileFor(windows)).isFile());
    EXPECT_NE(UserValue(RunKey, CompanionValueName), "<absent>");
    EXPECT_EQ(UserValue(ProgramKey, "BestWidth"), "800");
    const QString enabled = UserValue(DesktopKey, "Wallpaper");
    EXPECT_TRUE(QFileInfo(enabled).isFile()) << enabled.toStdString();

    // Every picture comes round, each by its whole name.
    QStringList shown{enabled};
    // With the wallpaper set by enabling, two --next runs bring the total shown to three. Three
    // distinct values then mean each picture came round once.
    for (int i = 0; i < 2; ++i) {
        QProcess pict4;
        pict4.start(QStringLiteral(PICTORA_PICT4), {QStringLiteral("--next")});
        // Each run is bounded at a minute, so a hung pict4 fails the test instead of stalling it.
        ASSERT_TRUE(pict4.waitForFinished(60000));
        EXPECT_EQ(pict4.exitCode(), 0) << pict4.readAllStandardError().toStdString();
        shown << UserValue(DesktopKey, "Wallpaper");
        EXPECT_TRUE(QFileInfo(shown.back()).isFile()) << shown.back().toStdString();
    }
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), 3)
        << shown.join(", ").toStdString();

    // Disabling must remove the startup entry, the stored best width and the state file.
    RemoveActivation(registry, windows, StateFileFor(windows));
    EXPECT_EQ(UserValue(RunKey, CompanionValueName), "<absent>");
    EXPECT_EQ(UserValue(ProgramKey, "BestWidth"), "<absent>");
    EXPECT_FALSE(QFileInfo::exists(StateFileFor(windows)));

    // Any line added to or missing from either listing after the whole sequence is reported here
    // as a failure.
    EXPECT_EQ(Differences(machineBefore, MachineHive()), QStringList());
    EXPECT_EQ(Differences(windowsBefore, WindowsFiles()), QStringList());
}

int main(int argc, char **argv) {
    // The offscreen platform is chosen before the application object is created, so the test needs
    // no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
