// The real pict4 at a log-in whose monitors or scale differ from those Pictora was enabled
// on: a real X server whose monitors RandR gives, and the bare X11 desktop.
#include "../desktop/DesktopTestProcesses.h"
#include "activation/ActivationFiles.h"
#include "CompanionFixture.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>

namespace {
const QRgb Red = qRgb(255, 0, 0);

struct Probe {
    QPoint At;
    bool Picture; // red, or the black around it
};

// Each probe lies two pixels inside or outside an edge of the picture's rectangle.
std::vector<Probe> ProbesAround(const QRect &picture, const QSize &bitmap) {
    std::vector<Probe> probes;
    const QPoint centre(bitmap.width() / 2, bitmap.height() / 2);
    probes.push_back({centre, true});
    const auto add = [&](QPoint at, bool inside) {
        if (QRect(QPoint(0, 0), bitmap).contains(at))
            probes.push_back({at, inside});
    };
    add({picture.left() + 2, centre.y()}, true);
    add({picture.left() - 3, centre.y()}, false);
    add({picture.right() - 2, centre.y()}, true);
    add({picture.right() + 3, centre.y()}, false);
    add({centre.x(), picture.top() + 2}, true);
    add({centre.x(), picture.top() - 3}, false);
    add({centre.x(), picture.bottom() - 2}, true);
    add({centre.x(), picture.bottom() + 3}, false);
    return probes;
}
} // namespace

class Pict4OnOtherMonitors : public CompanionFixture {
protected:
    void SetUp() override {
        CompanionFixture::SetUp();
        if (!HaveProgram("Xvfb") || !HaveProgram("xrandr"))
            SKIP_WITHOUT_SOFTWARE("Xvfb or xrandr (x11-xserver-utils) is not installed");
        QImage square(300, 300, QImage::Format_RGB32);
        square.fill(Red);
        ASSERT_TRUE(square.save(Data.file("square.bmp"), "BMP"));
    }

    // Enables the 300 x 300 picture in best view on one screen of `screen`, with a "Scan"
    // working area or one typed as `typed`.
    void EnableOn(QSize screen, std::optional<QSize> typed) {
        Screen = screen;
        StartApp(); // the supplied standard options: a working area of "Scan"
        ASSERT_TRUE(Form1->BestIsScreen);
        if (typed) {
            Form1->BestIsScreen = false;
            Form1->BestWidth = typed->width();
            Form1->BestHeight = typed->height();
        }
        Form1->Pictures->ReplaceAll({{"square", "B", "BMP", "0", Data.file("square.bmp")}});
        Form1->sp1Click();
        EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
        StopApp();
    }

    // Starts an X server of `size` whose monitors are `monitors` ("W/mmxH/mm+X+Y"), the first
    // on the server's own output, then pict4 on it; returns each monitor's bitmap.
    std::vector<QImage> RunPict4On(const QString &size, const QStringList &monitors,
                                   const QString &scale = QString()) {
        Child server;
        EXPECT_TRUE(server.Start("Xvfb", {"-displayfd", "1", "-noreset", "-nolisten", "tcp",
                                          "-screen", "0", size + "x24"}));
        const QString display = ":" + server.FirstLine(15000);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
              "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS", "QT_SCALE_FACTOR"})
            env.remove(name);
        env.insert("DISPLAY", display);
        for (int i = 0; i < monitors.size(); ++i)
            RunForOutput("xrandr",
                         {"--setmonitor", QStringLiteral("M%1").arg(i), monitors[i],
                          i == 0 ? "screen" : "none"},
                         env);
        const QString listed = RunForOutput("xrandr", {"--listmonitors"}, env);
        EXPECT_TRUE(listed.startsWith(QStringLiteral("Monitors: %1").arg(qMax(1, monitors.size()))))
            << listed.toStdString();
        if (!scale.isEmpty())
            env.insert("QT_SCALE_FACTOR", scale);
        env.insert("XDG_DATA_HOME", Store.file("data"));
        env.insert("XDG_CONFIG_HOME", Store.file("config"));
        env.insert("XDG_CACHE_HOME", Store.file("cache"));
        QProcess pict4;
        pict4.setProcessEnvironment(env);
        pict4.start(QStringLiteral(PICTORA_PICT4), {"--next"});
        EXPECT_TRUE(pict4.waitForFinished(60000));
        EXPECT_EQ(pict4.exitCode(), 0) << pict4.readAllStandardError().toStdString();

        std::vector<QImage> bitmaps;
        for (const QString &file : RecordedBitmaps(LoadLines(StateFile())))
            bitmaps.push_back(
                QImageReader(file, "bmp").read().convertToFormat(QImage::Format_RGB32));
        return bitmaps;
    }

    static void ExpectPictureAt(const QImage &bitmap, const QRect &picture) {
        for (const Probe &probe : ProbesAround(picture, bitmap.size()))
            EXPECT_EQ(bitmap.pixel(probe.At) == Red, probe.Picture)
                << "at " << probe.At.x() << "," << probe.At.y() << " of " << bitmap.width() << "x"
                << bitmap.height();
    }
};

// Enabled on 1280 x 800, logged in on 1024 x 768 beside 768 x 1024 (portrait): a "Scan"
// area fits the picture to each monitor; a typed area, and one stored by an enable that did
// not record its kind (it no longer equals the primary monitor), stay 1280 x 800, where the
// picture is 800 x 800 and cut.
TEST_F(Pict4OnOtherMonitors, AScanAreaFollowsTheMonitorsATypedOneStays) {
    struct Case {
        const char *Name;
        std::optional<QSize> Typed;
        bool Unmarked;
        QRect Landscape, Portrait; // the picture on each monitor
    } const cases[] = {
        {"scan", std::nullopt, false, QRect(128, 0, 768, 768), QRect(0, 128, 768, 768)},
        {"typed", QSize(1280, 800), false, QRect(112, -16, 800, 800), QRect(-16, 112, 800, 800)},
        {"stored before the kind was", std::nullopt, true, QRect(112, -16, 800, 800),
         QRect(-16, 112, 800, 800)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EnableOn(QSize(1280, 800), c.Typed);
        EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, "BestWidth"), "1280");
        EXPECT_EQ(Value(RootKey::LocalMachine, ProgramKey, AreaKindValue), c.Typed ? "0" : "1");
        if (c.Unmarked)
            RegistryStore->DeleteValue(RootKey::LocalMachine, ProgramKey, AreaKindValue);

        const std::vector<QImage> bitmaps =
            RunPict4On("1792x1024", {"1024/271x768/203+0+0", "768/203x1024/271+1024+0"});
        ASSERT_EQ(bitmaps.size(), 2u);
        ASSERT_EQ(bitmaps[0].size(), QSize(1024, 768));
        ASSERT_EQ(bitmaps[1].size(), QSize(768, 1024));
        ExpectPictureAt(bitmaps[0], c.Landscape);
        ExpectPictureAt(bitmaps[1], c.Portrait);
        Disable();
        ExpectAllRemoved();
    }
}

// Enabled where the screen measured 1024 x 768 (an X client of a scaled Wayland desktop),
// logged in where the toolkit sees its 200 % (2048 x 1536 device pixels): the whole height.
TEST_F(Pict4OnOtherMonitors, AScanAreaTakesTheDevicePixelsOfAScaledScreen) {
    EnableOn(QSize(1024, 768), std::nullopt);
    const std::vector<QImage> bitmaps = RunPict4On("2048x1536", {}, "2");
    ASSERT_EQ(bitmaps.size(), 1u);
    ASSERT_EQ(bitmaps[0].size(), QSize(2048, 1536));
    ExpectPictureAt(bitmaps[0], QRect(256, 0, 1536, 1536));
}
