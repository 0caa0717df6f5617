// Plasma against a recording stand-in for its shell, Xfce against the real xfconfd, each on a
// private session bus.
#include "desktop/PlasmaDesktop.h"
#include "desktop/XfceDesktop.h"
#include "DesktopTestProcesses.h"
#include "platform/TextFile.h"
#include "support/TestSupport.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// The system's Python, which the packaged python3-dbusmock belongs to (not one a user put first on
// PATH).
QString Python() {
    // Prefers the system interpreter at its fixed path and falls back to a PATH lookup only when
    // it is absent.
    return QFile::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3")
                                             : QStringLiteral("python3");
}

// exitCode starts at -1, so only a reported exit of 0 from "import dbusmock" counts as installed.
bool HaveDbusmock() {
    int exitCode = -1;
    RunForOutput(Python(), {"-c", "import dbusmock"}, QProcessEnvironment::systemEnvironment(),
                 &exitCode);
    return exitCode == 0;
}

// The Plasma shell stand-in on its own bus.
struct MockShell {
    // Starts dbusmock with the Plasma shell template on this object's private bus, passing the
    // parameters as compact JSON through -p. Started is true only when the process started and
    // org.kde.plasmashell appeared within 10 s; with no bus running it stays false and the tests'
    // ASSERT on Started fails.
    explicit MockShell(const QJsonObject &parameters) {
        if (!Bus.IsRunning())
            return;
        Started = Mock.Start(
                      Python(),
                      {"-m", "dbusmock", "--template",
                       QStringLiteral(PICTORA_DESKTOP_TEST_DIR "/plasma_shell_mock.py"), "-p",
                       QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))},
                      Bus.Environment()) &&
                  Bus.WaitForName(QStringLiteral("org.kde.plasmashell"), 10000);
    }
    // Asks the mock's Recorder interface for its log. Each entry is a JSON string parsed into an
    // object whose "script" key holds the script sent. A reply without arguments gives an empty
    // list.
    std::vector<QJsonObject> Calls() const {
        const QDBusMessage reply = Bus.Connection().call(QDBusMessage::createMethodCall(
            "org.kde.plasmashell", "/PlasmaShell", "org.pictora.test.Recorder", "Recorded"));
        std::vector<QJsonObject> calls;
        for (const QString &call : reply.arguments().value(0).toStringList())
            calls.push_back(QJsonDocument::fromJson(call.toUtf8()).object());
        return calls;
    }
    // Bus is declared before Mock, so it exists when the mock starts with its environment and is
    // destroyed only after the mock.
    PrivateBus Bus;
    Child Mock;
    bool Started = false;
};

class PlasmaDesktopTest : public ::testing::Test {
protected:
    // Missing software skips the test. The picture names hold an apostrophe, quotes, a hash, a
    // percent sign, a backslash and a Cyrillic letter, to catch faulty escaping in the generated
    // script and URLs.
    void SetUp() override {
        if (!HaveProgram("dbus-daemon") || !HaveDbusmock())
            SKIP_WITHOUT_SOFTWARE("dbus-daemon or python3-dbusmock is not installed");
        // Names a script or a URL could trip over.
        First = Pictures.file(QStringLiteral("it's \"one\" #1 100%.bmp"));
        // Second is DP-2's picture in TwoMonitors, so it checks the escaping of the second
        // monitor's image.
        Second = Pictures.file(QStringLiteral("back\\slash Ж.bmp"));
        WriteTestBmp(First, 4, 3);
        WriteTestBmp(Second, 4, 3);
    }
    // DP-1 is primary; DP-2 carries its full geometry and a half-size one, and the scripts are
    // expected to list both rectangles.
    WallpaperSpec TwoMonitors(WallpaperFit fit) const {
        WallpaperSpec spec;
        spec.File = First;
        spec.Fit = fit;
        // The second monitor at 200 %: the shell may name its screen by either geometry.
        spec.Monitors = {
            {{QStringLiteral("DP-1"), QRect(0, 0, 1920, 1080), true}, First},
            {{QStringLiteral("DP-2"), QRect(1920, 0, 1280, 1024), false, QRect(1920, 0, 640, 512)},
             Second}};
        return spec;
    }
    TempFolder Pictures;
    QString First, Second;
};

// Fully encoded, as the script values are compared, so for example "%" becomes "%25" and a space
// becomes "%20".
QString Url(const QString &file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}
} // namespace

namespace {
// The values a script carries, read back as the JSON literals they are written as.
struct ScriptValues {
    // Each item holds "rects" (arrays of x, y, width and height) and "image" (a file URL).
    QJsonArray Monitors;
    // The URL used for desktops whose screen matches no monitor.
    QString Fallback;
    // True only when both assignments were found in the script.
    bool Found = false;
};

ScriptValues ValuesIn(const QString &script) {
    const QRegularExpressionMatch monitors =
        QRegularExpression("var monitors = (\\[.*\\]);\n").match(script);
    const QRegularExpressionMatch fallback =
        QRegularExpression("var fallback = (.*);\n").match(script);
    ScriptValues values;
    values.Found = monitors.hasMatch() && fallback.hasMatch();
    values.Monitors = QJsonDocument::fromJson(monitors.captured(1).toUtf8()).array();
    values.Fallback = QJsonDocument::fromJson(("[" + fallback.captured(1) + "]").toUtf8())
                          .array()
                          .at(0)
                          .toString();
    return values;
}
} // namespace

// The mock answers the probe in the order given: twice with no desktops, then with four, and the
// read-back reports 4 of 4 kept. Apply must therefore probe three times, then send the setting
// script and the read-back script: five calls in all, for both version 5 and version 6.
TEST_F(PlasmaDesktopTest, WaitsForDesktopsThenSetsEveryActivityByScriptAndReadsBackApart) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        // At log-in the shell answers before it has desktops.
        MockShell shell(QJsonObject{{"version", version},
                                    {"probe", QJsonArray{"5.27.5 0", " 0", "6.1.0 4"}},
                                    {"readback", QJsonArray{"4/4"}}});
        ASSERT_TRUE(shell.Started);
        // The 5 s limit leaves room for the repeated probes.
        PlasmaDesktop desktop(shell.Bus.Connection(), 5s, Pictures.file("tiles"));
        const DesktopOutcome outcome = desktop.Apply(TwoMonitors(WallpaperFit::Composed));
        ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();

        const std::vector<QJsonObject> calls = shell.Calls();
        ASSERT_EQ(calls.size(), 5u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(calls[size_t(i)]["script"].toString(), PlasmaDesktop::ProbeScript());
        const QString set = calls[3]["script"].toString();
        const QString readBack = calls[4]["script"].toString();
        // Setting and reading back are separate scripts: the first only writes, the second only
        // reads.
        EXPECT_TRUE(set.contains("writeConfig") && !set.contains("readConfig"));
        EXPECT_TRUE(readBack.contains("readConfig") && !readBack.contains("writeConfig"));
        // Every activity's desktops, each screen matched by its geometry.
        EXPECT_TRUE(set.contains("desktopsForActivity(ids[i])"));
        EXPECT_TRUE(set.contains("screenGeometry(d.screen)"));
        // Both scripts carry the same values: the primary picture as the fallback, and DP-2 listed
        // with both of its rectangles.
        for (const QString &script : {set, readBack}) {
            const ScriptValues values = ValuesIn(script);
            ASSERT_TRUE(values.Found) << script.toStdString();
            EXPECT_EQ(values.Fallback, Url(First));
            EXPECT_EQ(values.Monitors,
                      (QJsonArray{QJsonObject{{"rects", QJsonArray{QJsonArray{0, 0, 1920, 1080}}},
                                              {"image", Url(First)}},
                                  QJsonObject{{"rects", QJsonArray{QJsonArray{1920, 0, 1280, 1024},
                                                                   QJsonArray{1920, 0, 640, 512}}},
                                              {"image", Url(Second)}}}));
        }
        // Composed fit is sent through the org.kde.image plugin as FillMode 2 with a black colour.
        EXPECT_TRUE(set.contains("d.wallpaperPlugin = plugin;"));
        EXPECT_TRUE(set.contains("var plugin = \"org.kde.image\";"));
        EXPECT_TRUE(set.contains("d.writeConfig(\"FillMode\", 2);"));
        EXPECT_TRUE(set.contains("d.writeConfig(\"Color\", \"#000000\");"));
    }
}

// The shell lays its own tiles out from the middle of the screen (and from 6.6 has no tile
// mode at all): every version gets a bitmap of each monitor's size tiled from the top-left.
TEST_F(PlasmaDesktopTest, TileIsComposedFromTheTopLeftOnEveryVersion) {
    // A 3×2 red tile with only its bottom-right pixel blue, so the point the tiling starts from is
    // visible.
    QImage quarters(3, 2, QImage::Format_RGB32);
    quarters.fill(Qt::red);
    quarters.setPixel(2, 1, qRgb(0, 0, 255));
    const QString picture = Pictures.file("tile.bmp");
    ASSERT_TRUE(quarters.save(picture, "BMP"));
    WallpaperSpec spec;
    spec.File = picture;
    spec.Fit = WallpaperFit::Tile;
    // The tile goes to every monitor at its size.
    spec.Monitors = {{{"A", QRect(0, 0, 8, 5), true}, picture},
                     {{"B", QRect(8, 0, 7, 4), false}, picture}};
    const struct {
        const char *Version;
        bool OwnFolder; // the caller's bitmap folder, or the back end's own
    } cases[] = {{"5.27.5", true}, {"6.6.0", true}, {"5.27.5", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Version) + (c.OwnFolder ? " own folder" : " cache"));
        // One probe with two desktops, then the setting script, so the setting script is call 1;
        // the read-back reports 2 of 2 kept.
        MockShell shell(QJsonObject{{"probe", QJsonArray{QString(c.Version) + " 2"}},
                                    {"readback", QJsonArray{"2/2"}}});
        ASSERT_TRUE(shell.Started);
        // Every case gets its own folder, named from the version and OwnFolder, e.g.
        // "tiles-6.6.01".
        const QString folder =
            Pictures.file(QString("tiles-") + c.Version + QString::number(c.OwnFolder));
        const QString cache = folder + "-cache";
        spec.BitmapFolder = c.OwnFolder ? folder : QString();
        spec.Fit = WallpaperFit::Tile;
        // A tile an earlier version left where it kept them all.
        const QString earlier = cache + "/tile-AbCdEf.png";
        QDir().mkpath(cache);
        WriteTestBmp(earlier, 2, 2);
        PlasmaDesktop desktop(shell.Bus.Connection(), 2s, cache);
        const DesktopOutcome outcome = desktop.Apply(spec);
        ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
        EXPECT_FALSE(QFile::exists(earlier));
        const QString set = shell.Calls().at(1)["script"].toString();
        EXPECT_TRUE(set.contains("d.writeConfig(\"FillMode\", 2);"));
        const QJsonArray monitors = ValuesIn(set).Monitors;
        ASSERT_EQ(monitors.size(), 2);
        const QSize sizes[] = {{8, 5}, {7, 4}};
        QStringList files;
        // Each monitor's tile is a BMP in the folder in use, named "tile-" plus the picture's name
        // "tile", at that monitor's size. Pixel (x, y) equals quarters at (x % 3, y % 2): for
        // example both (2, 1) and (5, 3) are blue, so the tiling starts at the top-left.
        for (int i = 0; i < 2; ++i) {
            const QString file = QUrl(monitors[i].toObject()["image"].toString()).toLocalFile();
            files << file;
            EXPECT_TRUE(file.startsWith((c.OwnFolder ? folder : cache) + "/tile-tile-"))
                << file.toStdString();
            EXPECT_TRUE(file.endsWith(".bmp")) << file.toStdString();
            const QImage tiled(file);
            ASSERT_EQ(tiled.size(), sizes[i]);
            for (int y = 0; y < tiled.height(); ++y)
                for (int x = 0; x < tiled.width(); ++x)
                    EXPECT_EQ(tiled.pixel(x, y), quarters.pixel(x % 3, y % 2)) << x << "," << y;
        }
        // In the caller's folder the caller records them and removes them with the
        // wallpaper; in its own the back end removes them when the next one shows.
        EXPECT_EQ(outcome.Made, c.OwnFolder ? files : QStringList());
        // A second Apply, centred this time: the caller's folder still holds both tiles, while the
        // cache folder is emptied.
        spec.Fit = WallpaperFit::Centre;
        ASSERT_TRUE(desktop.Apply(spec).Applied);
        EXPECT_EQ(QDir(c.OwnFolder ? folder : cache).entryList(QDir::Files).size(),
                  c.OwnFolder ? 2 : 0);
    }
}

// A tile the shell did not keep goes at once, wherever it was drawn.
TEST_F(PlasmaDesktopTest, TilesOfAWallpaperNotTakenAreRemoved) {
    // The read-back reports that none of one desktop kept the value, so Apply fails; the tile
    // already written to the caller's folder is removed and is not reported in Made.
    MockShell shell(
        QJsonObject{{"probe", QJsonArray{"5.27.5 1"}}, {"readback", QJsonArray{"0/1"}}});
    ASSERT_TRUE(shell.Started);
    WallpaperSpec spec;
    spec.File = First;
    spec.Fit = WallpaperFit::Tile;
    spec.Monitors = {{{"A", QRect(0, 0, 8, 5), true}, First}};
    spec.BitmapFolder = Pictures.file("own");
    PlasmaDesktop desktop(shell.Bus.Connection(), 300ms, Pictures.file("cache"));
    const DesktopOutcome outcome = desktop.Apply(spec);
    EXPECT_FALSE(outcome.Applied);
    EXPECT_TRUE(outcome.Made.isEmpty());
    EXPECT_EQ(QDir(spec.BitmapFolder).entryList(QDir::Files), QStringList());

    // A tile that cannot be written: the shell is not asked, and the reason is said.
    const int calls = int(shell.Calls().size());
    spec.BitmapFolder = Pictures.file("a file, not a folder");
    SaveLines(spec.BitmapFolder, {"x"});
    const DesktopOutcome unwritten = desktop.Apply(spec);
    EXPECT_FALSE(unwritten.Applied);
    EXPECT_TRUE(unwritten.Message.contains("cannot write in")) << unwritten.Message.toStdString();
    EXPECT_EQ(int(shell.Calls().size()), calls);
}

// For containment 7, the image counts as locked by [$i] on its own group or on any group above it,
// by a [$i] before any group, or by [$i] on the Image key. It is not locked by containment 17, by
// another key, by a deeper or sibling group, by [$i] after a group header, or by an empty or
// missing file.
TEST(PlasmaLayoutFile, ImageLockedByTheGroupAGroupAboveTheKeyOrTheWholeFile) {
    const struct {
        const char *Text;
        bool Locked;
    } cases[] = {
        {"[Containments][7][Wallpaper][org.kde.image][General][$i]\nImage=file:///a.bmp\n", true},
        {"[Containments][7][$i]\nplugin=org.kde.desktopcontainment\n", true},
        {"[Containments][$i]\n", true},
        {"# set by the administrator\n[$i]\n[Containments][7]\nformfactor=0\n", true},
        {"[Containments][7][Wallpaper][org.kde.image][General]\nImage[$i]=file:///a.bmp\n", true},
        // Another desktop, another key, a group below or beside it.
        {"[Containments][17][Wallpaper][org.kde.image][General][$i]\n", false},
        {"[Containments][7][Wallpaper][org.kde.image][General]\nFillMode[$i]=2\nImage=x\n", false},
        {"[Containments][7][Wallpaper][org.kde.image][General][Sub][$i]\n", false},
        {"[Containments][7][General][$i]\n", false},
        {"[Containments][7]\n[$i]\n", false},
        {"", false},
    };
    TempFolder folder;
    for (const auto &c : cases) {
        // The same path is truncated and rewritten for every case.
        const QString path = folder.file("plasma-org.kde.plasma.desktop-appletsrc");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Text);
        file.close();
        EXPECT_EQ(PlasmaDesktop::ImageLockedIn(path, "7"), c.Locked) << c.Text;
    }
    EXPECT_FALSE(PlasmaDesktop::ImageLockedIn(folder.file("missing"), "7"));
}

// An administrator's lock: the shell shows the new picture but keeps the locked values,
// which the next log-in shows. Said at once, and a bitmap of ours the lock holds stays.
TEST_F(PlasmaDesktopTest, LockedWallpaperIsShownNotKeptAndSaidAtOnce) {
    // A bitmap in the caller's folder that the read-back will report as desktop 1's kept image.
    const QString own = Pictures.file("own");
    QDir().mkpath(own);
    const QString held = own + "/earlier.bmp";
    WriteTestBmp(held, 4, 3);
    const QString admin = Pictures.file("xdg");
    QDir().mkpath(admin);
    // The administrator's folder is put in XDG_CONFIG_DIRS so that PlasmaDesktop finds the locked
    // layout there; the old value is put back after the loop.
    const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", admin.toUtf8());
    const struct {
        const char *Label;
        const char *Layout;
        bool Kept; // false: only one desktop is locked, the other simply lost the value
    } cases[] = {
        {"both locked",
         "[Containments][1][Wallpaper][org.kde.image][General][$i]\n"
         "[Containments][2][Wallpaper][org.kde.image][General]\nImage[$i]=file:///x.jpg\n",
         true},
        {"one locked", "[Containments][1][Wallpaper][org.kde.image][General][$i]\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        QFile layout(admin + "/plasma-org.kde.plasma.desktop-appletsrc");
        ASSERT_TRUE(layout.open(QIODevice::WriteOnly | QIODevice::Truncate));
        layout.write(c.Layout);
        layout.close();
        // The read-back reports that 0 of 2 desktops kept the new value, with desktop 1 keeping
        // held and desktop 2 keeping x.jpg.
        MockShell shell(
            QJsonObject{{"probe", QJsonArray{"5.27.5 2"}},
                        {"readback", QJsonArray{"0/2\n1 " + Url(held) + "\n2 file:///x.jpg"}}});
        ASSERT_TRUE(shell.Started);
        WallpaperSpec spec = TwoMonitors(WallpaperFit::Stretch);
        spec.BitmapFolder = own;
        // With both desktops locked, the 20 s limit against the 5 s bound checked below shows that
        // the lock is reported at once rather than after waiting. The single-lock case only needs
        // a short wait before failing.
        PlasmaDesktop desktop(shell.Bus.Connection(), c.Kept ? 20s : 300ms, Pictures.file("c"));
        QElapsedTimer clock;
        clock.start();
        const DesktopOutcome outcome = desktop.Apply(spec);
        if (!c.Kept) {
            EXPECT_FALSE(outcome.Applied);
            EXPECT_EQ(outcome.Message, "Plasma: the shell did not keep the new wallpaper");
            continue;
        }
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_TRUE(outcome.Applied);
        EXPECT_EQ(outcome.Message,
                  "Plasma: the new wallpaper is shown now but not kept for the next log-in: the "
                  "wallpaper settings are locked in " +
                      admin + "/plasma-org.kde.plasma.desktop-appletsrc");
        // The lock keeps held in use, so it is reported in Made rather than deleted.
        EXPECT_EQ(outcome.Made, QStringList{held});
        // Probe, setting script and read-back, with no retries.
        EXPECT_EQ(shell.Calls().size(), 3u);
    }
    qputenv("XDG_CONFIG_DIRS", oldDirs);
}

// Empty parameters mean no mock at all, only a bare private bus; an empty message means the case
// expects Applied.
TEST_F(PlasmaDesktopTest, ShellThatCannotTakeTheWallpaperIsReportedNotThrown) {
    const struct {
        const char *Label;
        QJsonObject Parameters; // empty: no shell at all
        const char *Message;    // empty: applied
    } cases[] = {
        {"no shell", QJsonObject(), "Plasma: the shell (org.kde.plasmashell) is not running"},
        {"never any desktops", QJsonObject{{"probe", QJsonArray{"6.0.0 0"}}},
         "Plasma: the shell has no desktops yet"},
        {"Plasma 5, widgets locked", QJsonObject{{"version", 5}, {"locked", true}},
         "Plasma: the shell refused the script: Widgets are locked"},
        {"Plasma 6, widgets locked: set per screen", QJsonObject{{"locked", true}}, ""},
        {"Plasma 6, widgets locked, value not kept",
         QJsonObject{{"locked", true}, {"forget", true}},
         "Plasma: the shell did not keep the new wallpaper"},
        // What the script wrote is checked by a later call, which finds it missing.
        {"values not kept",
         QJsonObject{{"probe", QJsonArray{"5.27.5 2"}}, {"readback", QJsonArray{"1/2"}}},
         "Plasma: the shell did not keep the new wallpaper"},
    };
    for (const auto &c : cases) {
        std::unique_ptr<MockShell> shell;
        // A bare bus is always made; when the case has a mock, its bus replaces this one.
        PrivateBus bare;
        QDBusConnection bus = bare.Connection();
        if (!c.Parameters.isEmpty()) {
            shell = std::make_unique<MockShell>(c.Parameters);
            ASSERT_TRUE(shell->Started) << c.Label;
            bus = shell->Bus.Connection();
        }
        // A 300 ms limit makes the "never any desktops" case fail quickly.
        PlasmaDesktop desktop(bus, 300ms, Pictures.file("tiles"));
        const DesktopOutcome outcome = desktop.Apply(TwoMonitors(WallpaperFit::Stretch));
        EXPECT_EQ(outcome.Applied, QString(c.Message).isEmpty()) << c.Label;
        EXPECT_EQ(outcome.Message.toStdString(), c.Message) << c.Label;
    }
}

namespace {
// xfconf's XML for the xfce4-desktop channel, seeded as each Xfce version leaves it.
const char *Xfce418 = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitoreDP-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="color-style" type="int" value="1"/>
          <property name="image-style" type="int" value="5"/>
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/a.png"/>
          <property name="color1" type="array">
            <value type="uint16" value="100"/><value type="uint16" value="200"/>
            <value type="uint16" value="300"/><value type="uint16" value="65535"/>
          </property>
        </property>
        <property name="workspace1" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/b.png"/>
        </property>
      </property>
      <property name="monitorHDMI-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/c.png"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";
// The 4.20 layout: colours in rgba1 as doubles, plus the single-workspace settings.
const char *Xfce420 = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="single-workspace-mode" type="bool" value="true"/>
    <property name="single-workspace-number" type="int" value="0"/>
    <property name="screen0" type="empty">
      <property name="monitorHDMI-A-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="image-style" type="int" value="5"/>
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/a.svg"/>
          <property name="rgba1" type="array">
            <value type="double" value="0.1"/><value type="double" value="0.2"/>
            <value type="double" value="0.3"/><value type="double" value="1"/>
          </property>
        </property>
      </property>
    </property>
  </property>
</channel>
)";
// The 4.10 layout: image-path and image-show sit directly under the monitor, with no workspaces.
const char *Xfce410 = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="screen0" type="empty">
      <property name="monitor0" type="empty">
        <property name="image-path" type="string" value="/usr/share/xfce4/backdrops/xfce-blue.jpg"/>
        <property name="image-show" type="bool" value="false"/>
        <property name="image-style" type="int" value="2"/>
      </property>
    </property>
  </property>
</channel>
)";
// Monitor names that are not the toolkit's, one workspace configured of the three the window
// manager has, and a backdrop per workspace.
const char *XfceVirtual = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-desktop" version="1.0">
  <property name="backdrop" type="empty">
    <property name="single-workspace-mode" type="bool" value="false"/>
    <property name="screen0" type="empty">
      <property name="monitorVirtual-2" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/a.png"/>
        </property>
      </property>
      <property name="monitorVirtual-1" type="empty">
        <property name="workspace0" type="empty">
          <property name="last-image" type="string" value="/usr/share/backgrounds/xfce/a.png"/>
        </property>
      </property>
    </property>
  </property>
</channel>
)";
// The window manager's channel with three workspaces, which the virtual case expects on every
// monitor (workspace0 to workspace2, never workspace3).
const char *Xfwm = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="workspace_count" type="int" value="3"/>
  </property>
</channel>
)";

// A property's value as text; arrays as their items joined with commas.
QString Text(const QVariant &value) {
    // Arrays arrive over D-Bus as a QDBusArgument of variants, joined here; for example color1
    // reads "0,0,0,65535". Other values use toString, so a bool reads "true" and an int reads "1".
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        QStringList items;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant item;
            argument >> item;
            items << item.variant().toString();
        }
        argument.endArray();
        return items.join(QLatin1Char(','));
    }
    return value.toString();
}
} // namespace

TEST(XfceDesktopTest, UpdatesTheBackdropsEachVersionHasAndCreatesThemOnlyWhenNone) {
    if (!HaveProgram("dbus-daemon") ||
        !QFile::exists("/usr/share/dbus-1/services/org.xfce.Xfconf.service"))
        SKIP_WITHOUT_SOFTWARE("xfconf is not installed");
    TempFolder pictures;
    const QString file = pictures.file(QStringLiteral("new picture.bmp"));
    const QString left = pictures.file(QStringLiteral("left.bmp"));
    WriteTestBmp(file, 4, 3);
    WriteTestBmp(left, 4, 3);

    // Every property checked lies under this prefix.
    const QString b = "/backdrop/screen0/";
    const struct {
        const char *Label;
        const char *Seed; // nullptr: no channel yet
        std::vector<MonitorWallpaper> Monitors;
        // Properties are compared as text produced by Text.
        std::map<QString, QString> Expected; // property → value after applying
        // Properties that must not exist after applying.
        QStringList Absent;
        bool KeepPlacement; // no placement: the backdrop keeps its style and colours
    } cases[] = {
        {"4.18: every monitor and workspace, color1 kept as the colour property",
         Xfce418,
         {{{"HDMI-1", QRect(), false}, left}},
         {{b + "monitoreDP-1/workspace0/last-image", file},
          {b + "monitoreDP-1/workspace0/image-style", "1"},
          {b + "monitoreDP-1/workspace0/color-style", "0"},
          {b + "monitoreDP-1/workspace0/color1", "0,0,0,65535"},
          {b + "monitoreDP-1/workspace1/last-image", file},
          {b + "monitorHDMI-1/workspace0/last-image", left}},
         {b + "monitoreDP-1/workspace0/rgba1"},
         false},
        {"4.20: rgba1",
         Xfce420,
         {},
         {{b + "monitorHDMI-A-1/workspace0/last-image", file},
          {b + "monitorHDMI-A-1/workspace0/image-style", "1"},
          {b + "monitorHDMI-A-1/workspace0/rgba1", "0,0,0,1"}},
         {b + "monitorHDMI-A-1/workspace0/color1"},
         false},
        {"4.10: image-path",
         Xfce410,
         {},
         {{b + "monitor0/image-path", file},
          {b + "monitor0/image-show", "true"},
          {b + "monitor0/image-style", "1"},
          {b + "monitor0/color1", "0,0,0,65535"}},
         {b + "monitor0/workspace0/last-image"},
         false},
        {"nothing yet: one backdrop per connected output",
         nullptr,
         {{{"DP-1", QRect(), true}, file}, {{"HDMI 2", QRect(), false}, left}},
         {{b + "monitorDP-1/workspace0/last-image", file},
          {b + "monitorHDMI2/workspace0/last-image", left},
          {b + "monitorHDMI2/workspace0/image-style", "1"},
          {b + "monitorHDMI2/workspace0/rgba1", "0,0,0,1"},
          {b + "monitorHDMI2/workspace0/color1", "0,0,0,65535"}},
         {},
         false},
        {"names not the toolkit's: files by order, on every workspace",
         XfceVirtual,
         {{{"DP-1", QRect(), true}, left}, {{"HDMI-1", QRect(), false}, file}},
         {{b + "monitorVirtual-1/workspace0/last-image", left},
          {b + "monitorVirtual-1/workspace1/last-image", left},
          {b + "monitorVirtual-1/workspace2/last-image", left},
          {b + "monitorVirtual-1/workspace2/image-style", "1"},
          {b + "monitorVirtual-2/workspace0/last-image", file},
          {b + "monitorVirtual-2/workspace2/last-image", file}},
         {b + "monitorVirtual-1/workspace3/last-image"},
         false},
        {"no placement: the picture alone",
         Xfce410,
         {},
         {{b + "monitor0/image-path", file},
          {b + "monitor0/image-show", "true"},
          {b + "monitor0/image-style", "2"}},
         {b + "monitor0/color1"},
         true},
    };
    // Each case gets a fresh config folder, with the seeds written where xfconf keeps its
    // per-channel XML. A null seed writes nothing, not even the xfwm4 channel, so XfceDesktop must
    // create the backdrops itself.
    for (const auto &c : cases) {
        TempFolder config;
        if (c.Seed) {
            QDir().mkpath(config.file("xfce4/xfconf/xfce-perchannel-xml"));
            config.write("xfce4/xfconf/xfce-perchannel-xml/xfce4-desktop.xml", c.Seed);
            config.write("xfce4/xfconf/xfce-perchannel-xml/xfwm4.xml", Xfwm);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The private bus passes this environment to the xfconfd it activates, so that xfconfd
        // reads and writes only this folder.
        environment.insert("XDG_CONFIG_HOME",
                           config.path()); // xfconfd is started by the bus with this
        PrivateBus bus(environment);
        ASSERT_TRUE(bus.IsRunning());

        XfceDesktop desktop(bus.Connection());
        WallpaperSpec spec;
        spec.File = file;
        spec.Fit = WallpaperFit::Centre;
        spec.Monitors = c.Monitors;
        spec.KeepPlacement = c.KeepPlacement;
        const DesktopOutcome outcome = desktop.Apply(spec);
        ASSERT_TRUE(outcome.Applied) << c.Label << ": " << outcome.Message.toStdString();

        // Every property under /backdrop is read back from xfconfd on the same bus. In these cases
        // Centre fit reads back as image-style "1", and "HDMI 2" is stored as monitorHDMI2.
        const QDBusMessage reply = bus.Connection().call(
            QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
                                           "GetAllProperties")
            << QString("xfce4-desktop") << QString("/backdrop"));
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        for (const auto &[property, value] : c.Expected)
            EXPECT_EQ(Text(properties.value(property)).toStdString(), value.toStdString())
                << c.Label << ": " << property.toStdString();
        for (const QString &property : c.Absent)
            EXPECT_FALSE(properties.contains(property))
                << c.Label << ": " << property.toStdString();
    }
}
