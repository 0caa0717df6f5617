/*
 * Checks how option lines are read and written, and how the options dialog built on them behaves.
 * ReadOptionLines and WriteOptionLines are driven by tables of line lists, starting from a
 * Before() baseline so that a section left untouched shows. The dialog is then run on its own,
 * with references to outside values and folders. Inside the running program, the AppFixture gives
 * Form1 as the holder of the values and Form4 as the dialog opened from a tool button. Errors are
 * never caught by the tests: they are read from a recorder, and afterwards the saved file, the
 * values and the preview are compared.
 */
#include "app/Unit2.h"
#include "desktop/DesktopSession.h"
#include "imaging/PictureKind.h"
#include "options/OptionsFile.h"
#include "options/Unit4.h"
#include "options/UpDown.h"
#include "platform/Errors.h"
#include "platform/ProgramFolders.h"
#include "platform/TextFile.h"
#include "support/AppFixture.h"
#include "support/TestSupport.h"
#include "widgets/Dialogs.h"
#include "widgets/ImageBox.h"
#include "widgets/SpeedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

namespace {
// The screen size passed to every read and write. "Scan" in a section, and attribute "R" with no
// listed choice, both resolve to it, so they give 1024 and 768.
const QSize Screen1024{1024, 768};

// A complete file in the order the writer uses: four sections, with the working area and the
// resolution taking two value lines each. List indexes 5 and 6 are the working-area values, which
// the accept test replaces.
const QStringList ExampleLines = {QStringLiteral("[Attribute]"),
                                  QStringLiteral("B"),
                                  QStringLiteral("[Show Size]"),
                                  QStringLiteral("true"),
                                  QStringLiteral("[Working Area]"),
                                  QStringLiteral("1024"),
                                  QStringLiteral("768"),
                                  QStringLiteral("[Resolution]"),
                                  QStringLiteral("1024"),
                                  QStringLiteral("768")};

// Options that differ from every file below, so that a section left alone shows.
Options Before() {
    Options options;
    options.Attribute = QStringLiteral("C");
    options.ShowSize = false;
    options.BestWidth = 5;
    options.BestHeight = 6;
    options.ResolutionWidth = 7;
    options.ResolutionHeight = 8;
    // Before() has a non-empty background, so a read that completes without a [BgPicture] section
    // visibly empties it. In the cases that end in an error it stays "old.bmp".
    options.BgPicture = QStringLiteral("old.bmp");
    options.WidthText = QStringLiteral("5");
    options.HeightText = QStringLiteral("6");
    return options;
}

// One read case: the trace name, the input lines, an edit applied to Before() that gives the
// expected options, and the exact error message, which is empty when the read must succeed.
struct ReadCase {
    const char *name;
    QStringList lines;
    std::function<void(Options &)> expect; // applied to Before()
    QString error;
};

// Sets the numbers and the field texts together, because a read of the working area sets both. The
// text is rebuilt from the number, so "$400" read from the file shows as "1024".
void SetArea(Options &o, int width, int height) {
    o.BestWidth = width;
    o.BestHeight = height;
    o.WidthText = QString::number(width);
    o.HeightText = QString::number(height);
}
} // namespace

TEST(OptionLines, ReadAppliesSectionsAndStopsAtTheFirstBadOne) {
    // Builds a QStringList from C strings so that the cases can list their lines inline.
    const auto L = [](std::initializer_list<const char *> lines) {
        QStringList list;
        for (const char *line : lines)
            list.append(QString::fromUtf8(line));
        return list;
    };
    // A read that finishes with no [BgPicture] section leaves the background empty.
    const auto noBg = [](Options &o) { o.BgPicture.clear(); };
    // Header matching ignores letter case but not a trailing blank, and the first matching header
    // wins. Values must match exactly: "True" or "true " is false, and lower-case "scan" is parsed
    // as a number. The first bad section throws, and every section applied before it is kept.
    const ReadCase cases[] = {
        {"example",
         ExampleLines,
         [&](Options &o) {
             o.Attribute = "B";
             o.ShowSize = true;
             // In "example", 1024 and 768 go into both the numbers and the field texts.
             SetArea(o, 1024, 768);
             o.ResolutionWidth = 1024;
             o.ResolutionHeight = 768;
             noBg(o);
         },
         {}},
        {"headers in other case",
         L({"[attribute]", "N", "[SHOW SIZE]", "true"}),
         [&](Options &o) { o.Attribute = "N", o.ShowSize = true, noBg(o); },
         {}},
        {"trailing blank hides a header",
         L({"[Attribute] ", "N", "[Show Size]", "true"}),
         [&](Options &o) { o.ShowSize = true, noBg(o); },
         {}},
        {"values compared exactly", L({"[Attribute]", "n", "[Show Size]", "True"}), noBg, {}},
        {"true with a blank is false", L({"[Show Size]", "true "}), noBg, {}},
        {"sections in another order",
         L({"junk", "[Resolution]", "800", "600", "[Working Area]", "640", "480", "[Show Size]",
            "true", "[BgPicture]", "C:\\Pics\\a b.jpg", "[Attribute]", "R"}),
         [](Options &o) {
             // The line "junk" outside any section is ignored, and each section is found wherever
             // it stands. A [BgPicture] value is kept verbatim, blanks and backslashes included.
             o.Attribute = "R";
             o.ShowSize = true;
             SetArea(o, 640, 480);
             o.ResolutionWidth = 800;
             o.ResolutionHeight = 600;
             o.BgPicture = "C:\\Pics\\a b.jpg";
         },
         {}},
        {"first header counts",
         L({"[Attribute]", "S", "[ATTRIBUTE]", "N"}),
         [&](Options &o) { o.Attribute = "S", noBg(o); },
         {}},
        {"Scan means the screen; no second line needed",
         L({"[Resolution]", "Scan", "[Working Area]", "Scan"}),
         [&](Options &o) {
             // "Scan" takes the passed screen, 1024x768, and only the working area sets
             // AreaIsScreen. The resolution gets the same numbers without a flag, and no second
             // value line is read for either.
             SetArea(o, 1024, 768);
             o.AreaIsScreen = true;
             o.ResolutionWidth = 1024, o.ResolutionHeight = 768, noBg(o);
         },
         {}},
        {"the whole 32-bit range",
         L({"[Working Area]", "-2147483648", "2147483647"}),
         [&](Options &o) { SetArea(o, INT_MIN, INT_MAX), noBg(o); },
         {}},
        {"fields show the number as read",
         L({"[Working Area]", "$400", "-5"}),
         [&](Options &o) { SetArea(o, 1024, -5), noBg(o); },
         {}},
        {"scan in lower case is a number", L({"[Attribute]", "N", "[Working Area]", "scan", "x"}),
         [](Options &o) { o.Attribute = "N"; }, "'scan' is not a valid integer value"},
        {"bad second value keeps the first",
         L({"[Working Area]", "800", "abc", "[Resolution]", "1", "2"}),
         [](Options &o) { o.BestWidth = 800, o.WidthText = "800"; },
         "'abc' is not a valid integer value"},
        {"blank before a number", L({"[Resolution]", " 800", "600"}), [](Options &) {},
         "' 800' is not a valid integer value"},
        {"header on the last line", L({"[Attribute]", "N", "[Show Size]"}),
         [](Options &o) { o.Attribute = "N"; }, "List index out of bounds (3)"},
        {"second value past the end", L({"[Show Size]", "true", "[Working Area]", "800"}),
         [](Options &o) { o.ShowSize = true, o.BestWidth = 800, o.WidthText = "800"; },
         "List index out of bounds (4)"},
        {"background alone",
         L({"[BgPicture]", "/pics/sky.bmp"}),
         [](Options &o) { o.BgPicture = "/pics/sky.bmp"; },
         {}},
    };
    // Both sides start from Before(), so any field the read does not touch must keep its Before()
    // value for the comparison to pass.
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        Options options = Before();
        Options expected = Before();
        c.expect(expected);
        QString error;
        // Errors arrive as PlatformError. The options are compared even after a throw, which pins
        // down exactly which sections were applied before the failure.
        try {
            ReadOptionLines(c.lines, options, Screen1024);
        } catch (const PlatformError &e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(options, expected);
    }
}

// "Scan" stays the screen's own size, on whatever screen it is read next, until a field
// shows another number.
TEST(OptionLines, AScanAreaIsKeptUntilAFieldChanges) {
    // Reading "Scan" on a 1024x768 screen sets the flag and shows "1024" in the width field.
    Options options;
    ReadOptionLines({"[Working Area]", "Scan"}, options, Screen1024);
    EXPECT_TRUE(options.AreaIsScreen);
    EXPECT_EQ(options.WidthText, "1024");

    Options accepted = options;
    // WriteOptionLines takes the options by reference and commits them. The working-area lines
    // start at index 4, after two sections of two lines each.
    const QStringList lines = WriteOptionLines(accepted, QString(), Screen1024);
    // While the fields still show the screen's numbers, the area is written back as "Scan" twice,
    // not as 1024 and 768.
    EXPECT_EQ(lines.mid(4, 3), QStringList({"[Working Area]", "Scan", "Scan"}));
    EXPECT_TRUE(accepted.AreaIsScreen);
    Options reread;
    // A later read on another screen gives that screen's size, 1280x800, so the file stays tied to
    // whatever screen reads it.
    ReadOptionLines(lines, reread, QSize(1280, 800));
    EXPECT_TRUE(reread.AreaIsScreen);
    EXPECT_EQ(QSize(reread.BestWidth, reread.BestHeight), QSize(1280, 800));

    Options typed = options;
    // Changing only the height to "800" is enough: the write gives "1024" and "800" and clears
    // AreaIsScreen on the options passed in.
    typed.HeightText = "800";
    EXPECT_EQ(WriteOptionLines(typed, QString(), Screen1024).mid(4, 3),
              QStringList({"[Working Area]", "1024", "800"}));
    EXPECT_FALSE(typed.AreaIsScreen);
    // Reading numbers clears a flag left set by an earlier read of the same Options.
    ReadOptionLines({"[Working Area]", "640", "480"}, reread, Screen1024);
    EXPECT_FALSE(reread.AreaIsScreen);
}

TEST(OptionLines, WriteCommitsPendingValuesInOrder) {
    Options options;
    // Default Options already hold attribute "B" and show size true, so only the area texts and
    // the resolution need setting to match the example.
    options.WidthText = QStringLiteral("1024");
    options.HeightText = QStringLiteral("768");
    options.ResolutionWidth = 1024;
    options.ResolutionHeight = 768;
    // FormatLines ends every line with CR LF. There is no [BgPicture] section, because the
    // background is empty.
    const QByteArray example = FormatLines(WriteOptionLines(options, QString(), Screen1024));
    EXPECT_EQ(example,
              "[Attribute]\r\nB\r\n[Show Size]\r\ntrue\r\n[Working Area]\r\n1024\r\n768\r\n"
              "[Resolution]\r\n1024\r\n768\r\n");
    // 87 bytes: 13+3+13+6+16+6+5+14+6+5, which is each line plus its two end bytes.
    EXPECT_EQ(example.size(), 87);
    Options reread = Before();
    // Reading it back on a 1x1 screen gives the same options, so nothing in these lines depends on
    // the screen.
    ReadOptionLines(ParseLines(example), reread, QSize(1, 1));
    EXPECT_EQ(reread, options);

    // "R" takes the listed resolution; no choice or "Текущее" takes the screen.
    const std::pair<QString, QSize> choices[] = {{QString(), Screen1024},
                                                 {QStringLiteral("Текущее"), Screen1024},
                                                 {QStringLiteral("800x600"), QSize(800, 600)},
                                                 {QStringLiteral("1280x1024"), QSize(1280, 1024)}};
    // With attribute "R" the choice sets the resolution. An empty choice or "Текущее" gives the
    // screen, and "800x600" gives 800 and 600. The numbers appear at list indexes 8 and 9.
    for (const auto &[choice, resolution] : choices) {
        Options r = Before();
        r.Attribute = QStringLiteral("R");
        const QStringList lines = WriteOptionLines(r, choice, Screen1024);
        EXPECT_EQ(QSize(r.ResolutionWidth, r.ResolutionHeight), resolution) << choice.toStdString();
        EXPECT_EQ(lines.mid(8, 2), QStringList({QString::number(resolution.width()),
                                                QString::number(resolution.height())}));
    }

    // A bad height keeps the resolution of "R" and the width committed before it.
    Options bad = Before();
    // Commit order is resolution, then width, then height. The empty height throws EConvertError
    // after 640x480 and 3840 have been stored, so the height keeps Before()'s 6.
    bad.Attribute = QStringLiteral("R");
    bad.WidthText = QStringLiteral("3840");
    bad.HeightText = QString();
    EXPECT_THROW(WriteOptionLines(bad, QStringLiteral("640x480"), Screen1024), EConvertError);
    EXPECT_EQ(bad.ResolutionWidth, 640);
    EXPECT_EQ(bad.BestWidth, 3840);
    EXPECT_EQ(bad.BestHeight, 6);

    // Another attribute leaves the resolution; a background adds its section.
    Options c = Before();
    const QStringList lines = WriteOptionLines(c, QStringLiteral("640x480"), Screen1024);
    // Attribute "C" leaves the resolution at 7 even with a choice given. The non-empty background
    // appends its section after the ten standard lines.
    EXPECT_EQ(c.ResolutionWidth, 7);
    EXPECT_EQ(lines.mid(1, 1), QStringList{QStringLiteral("C")});
    EXPECT_EQ(lines.mid(10),
              QStringList({QStringLiteral("[BgPicture]"), QStringLiteral("old.bmp")}));
}

// With no main window: the dialog reads and writes the values and folders it is given.
TEST(OptionsDialogAlone, WorksOnTheValuesAndFoldersItIsGiven) {
    // Shown messages are collected here rather than displayed; the test expects none.
    const ErrorRecorder errors;
    TempFolder supplied, settings;
    // The supplied standard options come from the program folder, and the user's options.ini from
    // the separate settings folder.
    CopySuppliedFiles(supplied.path());
    SaveLines(settings.file(QStringLiteral("options.ini")),
              {QStringLiteral("[Attribute]"), QStringLiteral("S"), QStringLiteral("[Show Size]"),
               QStringLiteral("false"), QStringLiteral("[Working Area]"), QStringLiteral("800"),
               QStringLiteral("600"), QStringLiteral("[Resolution]"), QStringLiteral("640"),
               QStringLiteral("480")});
    // The dialog gets these by reference and fills them while it is being constructed, by reading
    // settings/options.ini.
    int bestWidth = 0, bestHeight = 0, resolutionWidth = 0, resolutionHeight = 0;
    // The starting values differ from the file, true and "old.bmp", so the checks below show they
    // were overwritten.
    bool bestIsScreen = true;
    QString bgPicture = QStringLiteral("old.bmp");
    const QString programDir = supplied.path();
    ProgramFolders folders;
    folders.Settings = settings.path();
    JpegPicture jpeg;
    DesktopSession session;
    session.SetScreenSize(QSize(1024, 768));

    TForm4 dialog({.BestWidth = bestWidth,
                   .BestHeight = bestHeight,
                   .BestIsScreen = bestIsScreen,
                   .ResolutionWidth = resolutionWidth,
                   .ResolutionHeight = resolutionHeight,
                   .BgPicture = bgPicture,
                   .ProgramDir = programDir,
                   .Folders = folders,
                   .Jpeg = jpeg,
                   .Session = session});
    EXPECT_EQ(errors.messages, QStringList());
    EXPECT_EQ(std::tuple(bestWidth, bestHeight, bestIsScreen, resolutionWidth, resolutionHeight),
              std::tuple(800, 600, false, 640, 480));
    EXPECT_EQ(bgPicture, QString()); // the file has no background
    EXPECT_EQ(dialog.AttributeCode(), QStringLiteral("S"));
    EXPECT_FALSE(dialog.ShowSizeChecked());

    // "Принять" writes into the settings folder; "Стандарт" reads the supplied options.
    dialog.BestWidth->setText(QStringLiteral("1024"));
    // sp1Click accepts: it commits the typed "1024" into bestWidth and writes the settings
    // folder's file, where the height stays 600.
    dialog.sp1Click();
    EXPECT_EQ(bestWidth, 1024);
    EXPECT_EQ(LoadLines(settings.file(QStringLiteral("options.ini"))).mid(4, 3),
              QStringList({QStringLiteral("[Working Area]"), QStringLiteral("1024"),
                           QStringLiteral("600")}));
    // sp2Click loads the supplied standard options from programDir; their attribute "B" checks b5.
    dialog.sp2Click();
    EXPECT_TRUE(dialog.b5->isChecked()); // "B" in the standard options
    EXPECT_EQ(errors.messages, QStringList());
}

// The dialog as the program runs it.
class OptionsDialog : public AppFixture {
protected:
    // Writes options.ini into the program folder that StartApp reads.
    void WriteOptions(const QStringList &lines) {
        Program.write(QStringLiteral("options.ini"), FormatLines(lines));
    }
    QByteArray SavedOptions() const { return Program.read(QStringLiteral("options.ini")); }
    // Opens the dialog the way a user does, through the main window's tool button.
    void Open() {
        QTest::mouseClick(Form1->ToolButton3, Qt::LeftButton);
        ShowActive(Form4);
    }
    static void Click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }
};

// The areas include 3840x2160 and 70000 by -5, values outside the up-downs' range. Each is shown
// and stored as read, and an unchanged accept must write the file back byte for byte.
TEST_F(OptionsDialog, AcceptWritesBackWhatWasReadUnchanged) {
    // Working areas beyond the up-downs' reach are kept as read.
    const std::pair<QString, QString> areas[] = {{QStringLiteral("1024"), QStringLiteral("768")},
                                                 {QStringLiteral("3840"), QStringLiteral("2160")},
                                                 {QStringLiteral("70000"), QStringLiteral("-5")}};
    for (const auto &[width, height] : areas) {
        SCOPED_TRACE(width.toStdString());
        QStringList lines = ExampleLines;
        // List indexes 5 and 6 are the working-area values.
        lines[5] = width;
        lines[6] = height;
        WriteOptions(lines);
        StartApp();
        EXPECT_EQ(Form4->BestWidth->text(), width);
        EXPECT_EQ(Form4->BestHeight->text(), height);
        EXPECT_EQ(Form1->BestWidth, width.toInt());
        EXPECT_EQ(Form1->BestHeight, height.toInt());
        EXPECT_TRUE(Form4->b5->isChecked());
        EXPECT_TRUE(Form4->showsize->isChecked());
        // Index -1 means no resolution is chosen in the list.
        EXPECT_EQ(Form4->cb1->currentIndex(), -1);
        Open();
        Click(Form4->sp1);
        EXPECT_FALSE(Form4->isVisible());
        EXPECT_EQ(SavedOptions(), FormatLines(lines));
        // Stopping in each pass makes the next StartApp read the newly written file.
        StopApp();
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(OptionsDialog, AcceptWithRAndNoChoiceTakesTheScreenSize) {
    WriteOptions({"[Attribute]", "R", "[Show Size]", "false", "[Working Area]", "800", "600",
                  "[Resolution]", "640", "480"});
    StartApp();
    // b2 is the radio for attribute "R".
    EXPECT_TRUE(Form4->b2->isChecked());
    EXPECT_FALSE(Form4->ShowSizeChecked());
    EXPECT_EQ(Form1->ResolutionWidth, 640);
    Open();
    Click(Form4->sp1);
    EXPECT_EQ(Form1->ResolutionWidth, 1024);
    EXPECT_EQ(Form1->ResolutionHeight, 768);
    EXPECT_EQ(ParseLines(SavedOptions()).mid(8), QStringList({"1024", "768"}));
}

TEST_F(OptionsDialog, TheStandardScanAreaIsSavedAsScanUntilTyped) {
    // With no options.ini, the standard options apply; their working area is "Scan".
    StartApp(); // no options.ini: the standard options, whose area is "Scan"
    EXPECT_TRUE(Form1->BestIsScreen);
    Open();
    // Choosing another attribute leaves the area fields alone, so the area is still saved as
    // "Scan".
    Click(Form4->b4);
    Click(Form4->sp1);
    EXPECT_TRUE(Form1->BestIsScreen);
    EXPECT_EQ(ParseLines(SavedOptions()).mid(4, 3),
              QStringList({"[Working Area]", "Scan", "Scan"}));

    Open();
    // Typing a width ends "Scan": the untouched height is saved as the screen's 768.
    Form4->BestWidth->setText(QStringLiteral("800"));
    Click(Form4->sp1);
    EXPECT_FALSE(Form1->BestIsScreen);
    EXPECT_EQ(Form1->BestWidth, 800);
    EXPECT_EQ(ParseLines(SavedOptions()).mid(4, 3), QStringList({"[Working Area]", "800", "768"}));
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(OptionsDialog, StandardThenCancel) {
    // One pass starts with a saved file and one without, to show what "Отмена" falls back to.
    for (const bool saved : {true, false}) {
        SCOPED_TRACE(saved);
        const QStringList lines = {"[Attribute]", "N",   "[Show Size]",  "false", "[Working Area]",
                                   "640",         "480", "[Resolution]", "800",   "600"};
        if (saved)
            WriteOptions(lines);
        StartApp();
        Open();
        // sp2 applies the standard options to Form1 at once, and the dialog stays open with
        // nothing written.
        Click(Form4->sp2);
        // The supplied standard options take effect at once; nothing is saved.
        EXPECT_TRUE(Form4->isVisible());
        EXPECT_EQ(Form4->AttributeCode(), "B");
        EXPECT_TRUE(Form4->ShowSizeChecked());
        EXPECT_EQ(Form1->BestWidth, 1024);
        EXPECT_EQ(Form4->BestHeight->text(), "768");
        EXPECT_EQ(Form1->ResolutionHeight, 768);
        EXPECT_EQ(SavedOptions(), saved ? FormatLines(lines) : QByteArray());

        // Changing the attribute after that makes the following cancel observable.
        Form4->b4->click();
        Click(Form4->sp3);
        EXPECT_FALSE(Form4->isVisible());
        // Cancel rereads the saved file. Without one, the standard values applied by sp2 remain.
        EXPECT_EQ(Form4->AttributeCode(), saved ? "N" : "B");
        EXPECT_EQ(Form4->ShowSizeChecked(), !saved);
        EXPECT_EQ(Form1->BestWidth, saved ? 640 : 1024);
        EXPECT_EQ(Form4->BestWidth->text(), saved ? "640" : "1024");
        EXPECT_EQ(Form1->ResolutionWidth, saved ? 800 : 1024);
        StopApp();
        // Removing the file lets the next pass start with no saved options.
        QFile::remove(Program.file(QStringLiteral("options.ini")));
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(OptionsDialog, EscCancelsAndEnterAccepts) {
    WriteOptions({"[Attribute]", "N"});
    StartApp();
    // Esc: as "Отмена", the saved attribute comes back and nothing is written.
    Open();
    Click(Form4->b4);
    // The key goes to whatever widget has focus, as a real keypress would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_EQ(Form4->AttributeCode(), "N");
    EXPECT_EQ(SavedOptions(), FormatLines({"[Attribute]", "N"}));
    // Enter, also from a working-area field (entering it checks "Лучший вид"): as "Принять".
    struct Case {
        Qt::Key key;
        bool inField;
        const char *saved;
    } cases[] = {{Qt::Key_Return, false, "S"}, {Qt::Key_Enter, true, "B"}};
    for (const Case &c : cases) {
        Open();
        Click(Form4->b4);
        if (c.inField)
            Form4->BestWidth->setFocus();
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_FALSE(Form4->isVisible()) << c.key;
        EXPECT_TRUE(SavedOptions().startsWith(FormatLines({"[Attribute]", c.saved}))) << c.key;
        // Restores the file and the dialog to "N" so that each case starts from the same state.
        WriteOptions({"[Attribute]", "N"});
        Form4->ReadCurrentOptions();
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(OptionsDialog, BrokenFilesGiveTheExactErrorAndTheProgramGoesOn) {
    // Lower-case "scan" fails the working area, so the resolution section after it is never read.
    WriteOptions({"[Attribute]", "S", "[Working Area]", "scan", "768", "[Resolution]", "1", "2"});
    StartApp();
    EXPECT_EQ(Errors->messages, QStringList{"'scan' is not a valid integer value"});
    ASSERT_NE(Form4, nullptr);
    EXPECT_EQ(Form4->AttributeCode(), "S"); // read before the bad section
    EXPECT_EQ(Form1->ResolutionWidth, 0);   // after it: not read

    // A field that is no number: nothing saved, the dialog stays, "R" committed its resolution.
    Open();
    // Choosing "R" with a bad height: the resolution is committed from the screen and the width
    // before the height throws. The file stays unchanged and the dialog stays open.
    Form4->b2->click();
    Form4->BestHeight->setText(QStringLiteral("12a"));
    Click(Form4->sp1);
    EXPECT_EQ(Errors->last(), "'12a' is not a valid integer value");
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form1->ResolutionWidth, 1024);
    EXPECT_EQ(Form1->BestWidth, 1);
    EXPECT_EQ(SavedOptions(), FormatLines({"[Attribute]", "S", "[Working Area]", "scan", "768",
                                           "[Resolution]", "1", "2"}));

    Form4->BestHeight->setText(QStringLiteral("12"));
#ifndef Q_OS_WIN
    // A disk too full for the options: the error, the file as it was, the dialog open (a file
    // size limit makes it, which Windows does not have).
    const QByteArray saved = SavedOptions();
    {
        // A 16-byte file-size limit lasts for this scope, so the write of options.ini fails. The
        // error names the file in native form, and no hidden ".options.ini" temporary may be left.
        FileSizeLimit limit(16);
        Click(Form4->sp1);
    }
    EXPECT_EQ(Errors->last(),
              "Cannot create file " + QDir::toNativeSeparators(Program.file("options.ini")));
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(SavedOptions(), saved);
    EXPECT_EQ(QDir(Program.path()).entryList({".options.ini*"}, QDir::Files | QDir::Hidden),
              QStringList());
#endif

    // options.ini that cannot be replaced.
    QFile::remove(Program.file(QStringLiteral("options.ini")));
    // A folder with the file's name makes replacement fail. The height 12 is still committed to
    // Form1 before the write fails.
    QDir(Program.path()).mkdir(QStringLiteral("options.ini"));
    Click(Form4->sp1);
    EXPECT_EQ(Errors->last(),
              "Cannot create file " + QDir::toNativeSeparators(Program.file("options.ini")));
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_EQ(Form1->BestHeight, 12);
}

TEST_F(OptionsDialog, ControlsFollowEachOtherByInput) {
    StartApp();
    Open();
    // Entering a working-area field or pressing an up-down checks "Лучший вид".
    Click(Form4->b3);
    ASSERT_TRUE(Form4->b3->isChecked());
    Form4->b3->setFocus();
    // The first Tab goes to the size check box, and the second reaches the width field.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the size box
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Form4->BestWidth);
    EXPECT_TRUE(Form4->b5->isChecked());

    Click(Form4->b4);
    const QString height = Form4->BestHeight->text();
    // The up button adds one to both the height text and the up-down's position, and checks b5.
    Click(Form4->UpDown2->UpButton());
    EXPECT_TRUE(Form4->b5->isChecked());
    EXPECT_EQ(Form4->BestHeight->text(), QString::number(height.toInt() + 1));
    EXPECT_EQ(Form4->UpDown2->Position(), height.toInt() + 1);

    // Typing moves the up-down; text that is no number keeps it and shows the error.
    Click(Form4->BestWidth);
    Form4->BestWidth->selectAll();
    QTest::keyClicks(Form4->BestWidth, QStringLiteral("3840"));
    EXPECT_EQ(Form4->UpDown1->Position(), 3840);
    // Up in the field steps from the typed value, so 3840 becomes 3841.
    QTest::keyClick(Form4->BestWidth, Qt::Key_Up);
    EXPECT_EQ(Form4->BestWidth->text(), "3841");
    // A non-number shows the error but leaves the text as typed and the position at 3841.
    QTest::keyClicks(Form4->BestWidth, QStringLiteral("x"));
    EXPECT_EQ(Errors->last(), "'3841x' is not a valid integer value");
    EXPECT_EQ(Form4->UpDown1->Position(), 3841);
    EXPECT_EQ(Form4->BestWidth->text(), "3841x");

    // Choosing a resolution checks "От разрешения"; the resolution waits for "Принять".
    Form4->cb1->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Form4->cb1, Qt::Key_Down);
    EXPECT_EQ(Form4->cb1->currentText(), "800x600");
    EXPECT_TRUE(Form4->b2->isChecked());
    // A chosen resolution checks b2 but is not committed; Form1 keeps 1024 until accept.
    EXPECT_EQ(Form1->ResolutionWidth, 1024);

    // The close box only hides; what was checked still applies.
    Click(Form4->b3);
    // Closing only hides the dialog, so the attribute "N" from b3 and the chosen list entry
    // persist.
    Form4->close();
    EXPECT_FALSE(Form4->isVisible());
    EXPECT_EQ(Form4, Form4->b3->window());
    EXPECT_EQ(Form4->AttributeCode(), "N");
    EXPECT_EQ(Form4->cb1->currentText(), "800x600");
}

namespace {
// Writes a solid red picture in the given format.
void WriteSolid(const QString &path, int width, int height, const char *format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(QImageWriter(path, format).write(image));
}

// Loose thresholds, because JPEG compression shifts the colours slightly.
bool IsRed(QRgb pixel) {
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}
} // namespace

TEST_F(OptionsDialog, BackgroundPreviewFitsThePictureOverTheBackdrop) {
    StartApp();
    QImage backdrop(Program.file(QStringLiteral("pics/fon2.bmp")), "BMP");
    backdrop = backdrop.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(backdrop.size(), QSize(67, 50));

    struct Case {
        int width, height;
        const char *format;
        QRect rect;
    };
    // The picture is fitted inside 67x50 and centred. An 800x400 picture fills the width at 33.5
    // rows and covers rows 9 to 40. A 300x600 picture is 25 columns wide and covers columns 21 to
    // 45. A 640x480 picture fills the whole box.
    const Case cases[] = {{800, 400, "bmp", QRect(QPoint(0, 9), QPoint(66, 40))},
                          {300, 600, "jpeg", QRect(QPoint(21, 0), QPoint(45, 49))},
                          {640, 480, "bmp", QRect(0, 0, 67, 50)}};
    for (const Case &c : cases) {
        // The extension is written "BMP" or "jpg", so the picture kind must not depend on the
        // extension's letter case.
        const QString path = Data.file(QStringLiteral("p%1.%2").arg(c.width).arg(
            c.format == QByteArray("bmp") ? "BMP" : "jpg"));
        WriteSolid(path, c.width, c.height, c.format);
        Form4->DrawBgPreview(path);
        const QImage shown = Form4->Image1->Canvas();
        ASSERT_EQ(shown.size(), QSize(67, 50));
        // Every pixel inside the rectangle must be red, and every pixel outside must equal the
        // backdrop exactly.
        int inside = 0, outsideOk = 0, outside = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 67; ++x) {
                if (c.rect.contains(x, y)) {
                    inside += IsRed(shown.pixel(x, y));
                } else {
                    ++outside;
                    outsideOk += shown.pixel(x, y) == backdrop.pixel(x, y);
                }
            }
        EXPECT_EQ(inside, c.rect.width() * c.rect.height()) << c.width << "x" << c.height;
        EXPECT_EQ(outsideOk, outside) << c.width << "x" << c.height;
    }

    // A name of no picture kind, or none, leaves the backdrop alone.
    const QString wide = Data.file(QStringLiteral("p800.BMP"));
    // "a.gif" does not exist and is of no picture kind; an empty name is the other case. After
    // drawing a real picture, either name restores the plain backdrop.
    for (const QString &path : {Data.file(QStringLiteral("a.gif")), QString()}) {
        Form4->DrawBgPreview(wide);
        Form4->DrawBgPreview(path);
        EXPECT_EQ(Form4->Image1->Canvas(), backdrop) << path.toStdString();
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();

    // A picture that cannot be opened or decoded says why and leaves the preview, the
    // background bitmap and the JPEG object as they were.
    WriteTestJpeg(Data.file(QStringLiteral("source.jpg")), 64, 48);
    struct Broken {
        QString path;
        QString error;
    } broken[] = {
        {Data.write(QStringLiteral("text.jpg"), QByteArray(100, 'x')), "JPEG error #"},
        {Data.write(QStringLiteral("tables.jpg"),
                    JpegWithoutQuantTables(Data.read(QStringLiteral("source.jpg")))),
         "JPEG error #"},
        {Data.write(QStringLiteral("text.bmp"), QByteArray(100, 'x')), "Bitmap image is not valid"},
        {Data.file(QStringLiteral("folder.bmp")), "Cannot open file"},
    };
    QDir(Data.path()).mkdir(QStringLiteral("folder.bmp"));
    // Drawing the wide picture first gives known states: the preview, an 800-wide BgImage and a
    // 64-wide WorkJpeg. Each failure must leave all three unchanged.
    Form4->DrawBgPreview(wide);
    const QImage drawn = Form4->Image1->Canvas();
    Form1->WorkJpeg.LoadFromFile(Data.file(QStringLiteral("source.jpg")));
    for (const Broken &b : broken) {
        Errors->messages.clear();
        // Guarded runs the call the way the program does and records the error it raises.
        Guarded([&] { Form4->DrawBgPreview(b.path); });
        ASSERT_EQ(Errors->messages.size(), 1) << b.path.toStdString();
        EXPECT_TRUE(Errors->last().startsWith(b.error)) << Errors->last().toStdString();
        EXPECT_EQ(Form4->Image1->Canvas(), drawn) << b.path.toStdString();
        EXPECT_EQ(Form4->BgImage.Width(), 800) << b.path.toStdString();
        EXPECT_EQ(Form1->WorkJpeg.Width(), 64) << b.path.toStdString();
    }
}

TEST_F(OptionsDialog, ChooseTakesTheNameEvenWhenCancelled) {
    const QString sky = Data.file(QStringLiteral("sky.bmp"));
    WriteSolid(sky, 80, 60, "bmp");
    QStringList lines = ExampleLines;
    lines << QStringLiteral("[BgPicture]") << sky;
    WriteOptions(lines);
    StartApp();
    EXPECT_EQ(Form1->BgPicture, sky);
    const QImage withSky = Form4->Image1->Canvas();
    EXPECT_TRUE(IsRed(withSky.pixel(33, 25)));

    QStringList answers = {QString(), Data.file(QStringLiteral("missing.jpg"))};
    std::vector<FileDialogRequest> asked;
    // Replaces the file dialog with queued answers and records every request.
    SetFileDialog([&](const FileDialogRequest &request) {
        asked.push_back(request);
        return answers.takeFirst();
    });
    Open();
    // Cancelled, with nothing chosen in this run: the background is emptied, the preview stays.
    Click(Form4->SpeedButton1);
    // The first answer is empty: the background is emptied, while the preview keeps the sky
    // picture.
    EXPECT_EQ(Form1->BgPicture, QString());
    EXPECT_EQ(Form4->Image1->Canvas(), withSky);
    Click(Form4->sp1);
    // The saved file has no [BgPicture] section any more.
    EXPECT_EQ(SavedOptions(), FormatLines(ExampleLines));

    // A name that does not exist is taken, not previewed.
    Open();
    Click(Form4->SpeedButton1);
    // A file that does not exist is still taken as the background; the preview is not changed.
    EXPECT_EQ(Form1->BgPicture, Data.file(QStringLiteral("missing.jpg")));
    EXPECT_EQ(Form4->Image1->Canvas(), withSky);
    SetFileDialog(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].DialogKind, FileDialogRequest::OpenPicture);
    // The filter repeats the picture patterns on both sides of the bar.
    EXPECT_EQ(asked[0].Filter, QString("Images(%1)|%1").arg(PictureFilePatterns()));
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

TEST_F(OptionsDialog, ChooseDrawsFirstAndKeepsTheBackgroundWhenDrawingFails) {
    const QString sky = Data.file(QStringLiteral("sky.bmp"));
    const QString sea = Data.file(QStringLiteral("sea.jpg"));
    const QString broken = Data.file(QStringLiteral("broken.jpg"));
    WriteSolid(sky, 80, 60, "bmp");
    WriteSolid(sea, 60, 80, "jpeg");
    WriteTestJpeg(broken, 64, 48);
    Data.write(QStringLiteral("broken.jpg"),
               JpegWithoutQuantTables(Data.read(QStringLiteral("broken.jpg"))));
    QStringList lines = ExampleLines;
    lines << QStringLiteral("[BgPicture]") << sky;
    WriteOptions(lines);
    StartApp();
    const QImage withSky = Form4->Image1->Canvas();
    QStringList answers = {broken, sea};
    SetFileDialog([&](const FileDialogRequest &) { return answers.takeFirst(); });
    Open();

    // The undecodable picture shows its error; the stored background and its preview stay,
    // so "Принять" keeps the good one.
    Click(Form4->SpeedButton1);
    // The stripped JPEG fails with libjpeg's missing-quantisation-table code. The picture is drawn
    // before the name is taken, so the sky remains the background.
    EXPECT_EQ(Errors->messages,
              QStringList{QStringLiteral("JPEG error #%1").arg(int(JERR_NO_QUANT_TABLE))});
    EXPECT_EQ(Form1->BgPicture, sky);
    EXPECT_EQ(Form4->Image1->Canvas(), withSky);
    Click(Form4->sp1);
    EXPECT_EQ(SavedOptions(), FormatLines(lines));

    // A good one is drawn, then taken.
    Open();
    Click(Form4->SpeedButton1);
    EXPECT_EQ(Form1->BgPicture, sea);
    EXPECT_NE(Form4->Image1->Canvas(), withSky);
    // The 60x80 picture is centred across the box, so its middle pixel is red.
    EXPECT_TRUE(IsRed(Form4->Image1->Canvas().pixel(33, 25)));
    SetFileDialog(nullptr);
    // The good choice adds no error to the earlier one.
    EXPECT_EQ(Errors->messages.size(), 1);
}

TEST_F(OptionsDialog, ReadingFocusesTheAttributeReadEvenWhenALaterSectionFails) {
    StartApp();
    Open();
    Form4->sp1->setFocus();
    WriteOptions({"[Attribute]", "N", "[Working Area]", "800", "wide"});
    // The file is written after the dialog opened, so cancelling reads it. Attribute "N" is
    // applied and focuses its radio b3. The working area commits 800 before failing on "wide".
    Click(Form4->sp3); // "Отмена" reads the saved options
    EXPECT_EQ(Errors->messages, QStringList{"'wide' is not a valid integer value"});
    EXPECT_TRUE(Form4->isVisible());
    EXPECT_TRUE(Form4->b3->isChecked());
    EXPECT_EQ(Form4->focusWidget(), Form4->b3);
    EXPECT_EQ(Form1->BestWidth, 800);
}

TEST_F(OptionsDialog, AStoredBackgroundThatCannotBeOpenedLeavesThePreview) {
    const QString sky = Data.file(QStringLiteral("sky.bmp"));
    WriteSolid(sky, 80, 60, "bmp");
    QStringList lines = ExampleLines;
    lines << QStringLiteral("[BgPicture]") << sky;
    WriteOptions(lines);
    StartApp();
    const QImage withSky = Form4->Image1->Canvas();
    Open();

    const QString missing = Data.file(QStringLiteral("moved.bmp"));
    lines.last() = missing;
    WriteOptions(lines);
    // The background name is taken before its picture is opened. The opening error leaves the old
    // sky preview in place, and the dialog stays open.
    Click(Form4->sp3); // "Отмена" reads it
    EXPECT_EQ(Errors->messages, QStringList{"Cannot open file " + missing});
    EXPECT_EQ(Form1->BgPicture, missing); // taken before the picture is opened
    EXPECT_EQ(Form4->Image1->Canvas(), withSky);
    EXPECT_TRUE(Form4->isVisible());
}
