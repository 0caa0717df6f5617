/*
 * Checks the helpers behind the dialogs and windows: converting file filters, adding a default
 * extension, the error box's width for its title, and keeping a window frame on the available
 * screen area.
 */
#include "support/TestSupport.h"
#include "widgets/Dialogs.h"
#include "widgets/ErrorBox.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include <gtest/gtest.h>

// Each "description|patterns" pair becomes one Qt filter with space-separated patterns plus their
// other letter case; pairs are joined by ";;" and *.* gets no variant.
TEST(Dialogs, FiltersHaveOnePatternListInBothLetterCases) {
    EXPECT_EQ(QtFilterFromPairs("Файлы списка (*.iml)|*.IML"), "Файлы списка (*.iml *.IML)");
    EXPECT_EQ(QtFilterFromPairs("Images(*.bmp;*.jpg)|*.bmp;*.jpg"),
              "Images(*.bmp *.jpg *.BMP *.JPG)");
    EXPECT_EQ(QtFilterFromPairs("Pictures|*.bmp;*.jpg|All|*.*"),
              "Pictures (*.bmp *.BMP *.jpg *.JPG);;All (*.*)");
}

// An extension is added only when the file name itself has none. A dot in a directory, as in
// /d.v/X, does not count, and an empty default adds nothing.
TEST(Dialogs, DefaultExtensionOnlyForNamesWithoutOne) {
    EXPECT_EQ(WithDefaultExtension("/d/X", "iml"), "/d/X.iml");
    EXPECT_EQ(WithDefaultExtension("/d/X.iml", "iml"), "/d/X.iml");
    EXPECT_EQ(WithDefaultExtension("/d/X.txt", "iml"), "/d/X.txt");
    EXPECT_EQ(WithDefaultExtension("/d.v/X", "iml"), "/d.v/X.iml");
    EXPECT_EQ(WithDefaultExtension("/d/X", ""), "/d/X");
}

TEST(ErrorBox, WideEnoughForItsTitle) {
    for (const QString &title :
         {QStringLiteral("Pictora v4.5"),
          QStringLiteral("Pictora v4.5 :: a list with a rather long name.iml")}) {
        // The box is shown and events are processed before measuring, so its width is the laid-out
        // one.
        auto box = MakeErrorBox(title, "x", nullptr);
        box->show();
        QApplication::processEvents();
        EXPECT_GE(box->width(), QFontMetrics(QApplication::font()).horizontalAdvance(title) + 100)
            << title.toStdString();
        box->hide();
    }
}

TEST(WindowPlacement, KeepsTheFrameOnTheAvailableArea) {
    const QRect available(0, 0, 683, 360); // 1366 x 768 at 200 %, less a panel
    struct Case {
        QSize frame;
        QPoint wanted, placed;
    } cases[] = {
        {{300, 200}, {190, 118}, {190, 118}}, // fits where it wants to be
        {{300, 300}, {190, 118}, {190, 60}},  // moved up just enough
        {{600, 200}, {190, 118}, {83, 118}},  // moved left just enough
        {{702, 510}, {190, 118}, {0, 0}},     // larger: the title bar stays on the screen
        {{300, 200}, {-40, -20}, {0, 0}},
    };
    // The frame moves only as far as needed: 300 high at y 118 would end at 418 > 360, so y
    // becomes 60. A frame larger than the area, or a negative position, goes to the area's
    // top-left.
    for (const Case &c : cases)
        EXPECT_EQ(PlaceWithin(available, c.frame, c.wanted), c.placed)
            << c.frame.width() << "x" << c.frame.height();
    // The area's own offset is kept: (0, 0) moves to its corner at (100, 30).
    EXPECT_EQ(PlaceWithin(QRect(100, 30, 800, 600), QSize(200, 100), QPoint(0, 0)),
              QPoint(100, 30));
}
