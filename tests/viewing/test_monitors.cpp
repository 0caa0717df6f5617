/*
 * Checks that screens reported in logical units become device-pixel monitors, and that the program
 * sizes and places its windows by them. A table test gives DeviceMonitors scaled layouts and
 * compares the result with expected device rectangles, primary first. The TwoScreens fixture then
 * runs the whole program on a two-screen offscreen desktop. It checks the monitor data and dialog
 * centring, and that the viewer and the demonstration fill the primary screen at its device
 * pixels.
 */
#include "app/Unit2.h"
#include "desktop/Screen.h"
#include "list/PictureList.h"
#include "support/AppFixture.h"
#include "viewing/Unit2_2.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"
#include "widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {
// Renders a monitor as one string, so a mismatch prints every field at once. The suffix is empty
// unless the monitor is primary.
std::string Describe(const Monitor &m) {
    return QStringLiteral("%1 (%2, %3, %4x%5)%6")
        .arg(m.Name)
        .arg(m.Geometry.x())
        .arg(m.Geometry.y())
        .arg(m.Geometry.width())
        .arg(m.Geometry.height())
        .arg(m.Primary ? QStringLiteral(" primary") : QString())
        .toStdString();
}
} // namespace

// The cases expect screens tiled edge to edge in device pixels. At 150 %, A becomes 1280 × 1.5 =
// 1920 wide, so B, logically at 1280, must start at device x 1920. In the first case B already
// sits at 2048 and stays there. When the primary is listed second, it comes first in the result.
TEST(DeviceMonitors, ScaledScreensTileWithoutGapsOrOverlaps) {
    struct Case {
        const char *name;
        std::vector<LogicalScreen> screens;
        std::vector<Monitor> expected;
    } cases[] = {
        {"device positions kept by the toolkit (X11, Windows)",
         {{"A", {0, 0, 1024, 384}, 2, true}, {"B", {2048, 0, 1024, 384}, 2, false}},
         {{"A", {0, 0, 2048, 768}, true}, {"B", {2048, 0, 2048, 768}, false}}},
        {"a logical layout at 200 %",
         {{"A", {0, 0, 1024, 768}, 2, true}, {"B", {1024, 0, 1024, 768}, 2, false}},
         {{"A", {0, 0, 2048, 1536}, true}, {"B", {2048, 0, 2048, 1536}, false}}},
        {"a logical layout at 150 % beside one at 100 %",
         {{"A", {0, 0, 1280, 720}, 1.5, true}, {"B", {1280, 0, 1920, 1080}, 1, false}},
         {{"A", {0, 0, 1920, 1080}, true}, {"B", {1920, 0, 1920, 1080}, false}}},
        {"stacked at 200 %",
         {{"A", {0, 0, 800, 600}, 2, true}, {"B", {0, 600, 800, 600}, 2, false}},
         {{"A", {0, 0, 1600, 1200}, true}, {"B", {0, 1200, 1600, 1200}, false}}},
        {"primary listed second, the other left of it",
         {{"L", {-1280, 0, 1280, 1024}, 1, false}, {"P", {0, 0, 1920, 1080}, 1, true}},
         {{"P", {0, 0, 1920, 1080}, true}, {"L", {-1280, 0, 1280, 1024}, false}}},
        {"125 %", {{"A", {0, 0, 1536, 864}, 1.25, true}}, {{"A", {0, 0, 1920, 1080}, true}}},
    };
    for (const Case &c : cases) {
        const std::vector<Monitor> got = DeviceMonitors(c.screens);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(Describe(got[i]), Describe(c.expected[i])) << c.name;
    }
}

// Runs on an offscreen desktop of two screens (two-monitors.json): the primary one at
// 200 % below and left of a 100 % one, so it lies neither at (0, 0) nor at scale 1.
class TwoScreens : public AppFixture {
protected:
    TwoScreens() { Screen = QSize(); } // the real screens, not a fixed size

    void SetUp() override {
        // Checked before the base SetUp, so nothing is started on a desktop with another layout.
        if (QGuiApplication::screens().size() != 2)
            GTEST_SKIP() << "needs the two-screen offscreen configuration";
        AppFixture::SetUp();
        StartApp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    }
};

TEST_F(TwoScreens, MonitorsAndTheScreenSizeAreDevicePixels) {
    const std::vector<Monitor> monitors = Session->Monitors();
    ASSERT_EQ(monitors.size(), 2u);
    // The primary comes first at device size: its logical 1024 × 768 at 200 % is 2048 × 1536,
    // while its position is not scaled. PrimaryScreenArea, below, stays in logical units.
    EXPECT_EQ(Describe(monitors[0]), "LOW (0, 768, 2048x1536) primary");
    EXPECT_EQ(Describe(monitors[1]), "RIGHT (1024, 0, 1024x768)");
    EXPECT_EQ(Session->ScreenSize(), QSize(2048, 1536));
    EXPECT_EQ(Session->PrimaryScreenArea(), QRect(0, 768, 1024, 768));

    QWidget dialog;
    dialog.resize(200, 100);
    PlaceScreenCentred(&dialog);
    // Centred in the logical primary area: x = (1024 − 200) / 2 = 412, y = 768 + (768 − 100) / 2 =
    // 768 + 334.
    EXPECT_EQ(dialog.pos(), QPoint(412, 768 + 334));
}

TEST_F(TwoScreens, ViewerAndDemonstrationCoverThePrimaryScreenAtItsPixels) {
    WriteTestBmp(Data.file("wide.bmp"), 400, 200);
    Form1->dir1->SetDirectory(Data.path());
    Form1->BestWidth = 2048;
    Form1->BestHeight = 1536;
    // The window fills the logical primary area, while its canvas holds 2048 × 1536 device pixels
    // at ratio 2. The closing click hides Form2, so each later use starts from a closed viewer.
    const auto expectCovering = [](const char *what) {
        ASSERT_TRUE(Form2->isVisible()) << what;
        EXPECT_EQ(Form2->geometry(), QRect(0, 768, 1024, 768)) << what;
        EXPECT_EQ(Form2->Image1->geometry(), QRect(0, 0, 1024, 768)) << what;
        const QImage shown = Form2->Image1->Canvas();
        EXPECT_EQ(shown.size(), QSize(2048, 1536)) << what;
        EXPECT_EQ(shown.devicePixelRatio(), 2.0) << what;
        // A 2:1 picture fitted to 2048 x 1536: (0, 256, 2048, 1280).
        for (const int y : {255, 1280})
            EXPECT_EQ(shown.pixel(1024, y) & 0xffffff, 0u) << what << " " << y;
        // A 400 × 200 picture fitted to 2048 wide is 1024 high, leaving (1536 − 1024) / 2 = 256
        // rows above. Rows 257 and 1278 lie inside that band, and rows 255 and 1280 outside it.
        // Alpha is masked off before comparing.
        for (const int y : {257, 1278})
            EXPECT_NE(shown.pixel(1024, y) & 0xffffff, 0u) << what << " " << y;
        QTest::mouseClick(Form2->Image1, Qt::LeftButton);
        EXPECT_FALSE(Form2->isVisible()) << what;
    };

    const auto items = Form1->file1->findItems("wide.bmp", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    // Clicking the row selects the file for the preview; clicking image1 then opens the viewer on
    // it.
    QTest::mouseClick(Form1->file1->viewport(), Qt::LeftButton, {},
                      Form1->file1->visualItemRect(items[0]).center());
    QTest::mouseClick(Form1->image1, Qt::LeftButton);
    expectCovering("viewer");

    Form1->Pictures->ReplaceAll(
        {{QStringLiteral("wide"), QStringLiteral("B"), QStringLiteral("BMP"), QStringLiteral("0"),
          Data.file("wide.bmp")}});
    // sp4 is clicked with the single entry selected.
    Form1->List1->selectionModel()->select(Form1->Pictures->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    expectCovering("demonstration");

    // A "Scan" area is the screen's pixels as they are now, whatever it was read as.
    Form1->BestIsScreen = true;
    // The Best size is set to the logical 1024 × 768, yet the shared checks still expect the 2048
    // × 1536 device canvas.
    Form1->BestWidth = 1024;
    Form1->BestHeight = 768;
    QTest::mouseClick(Form1->sp4, Qt::LeftButton);
    expectCovering("demonstration of a Scan area");
}
