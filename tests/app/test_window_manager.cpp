// The program's windows as a window manager sees them: run by under-window-manager.sh on
// a virtual X display with openbox, reading the window manager's properties with xprop
// and clicking with xdotool, as a user would.
#include "app/SingleInstance.h"
#include "app/Unit2.h"
#include "list/Unit6.h"
#include "options/Unit4.h"
#include "platform/ProgramFolders.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString RunTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window ids an X property lists ("window id # 0x1, 0x2").
std::vector<quint64> WindowIds(const QString &xpropOutput) {
    std::vector<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    const qsizetype hash = xpropOutput.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return ids;
    for (const auto &match : hex.globalMatch(xpropOutput.mid(hash)))
        ids.push_back(match.captured().toULongLong(nullptr, 16));
    return ids;
}

std::vector<quint64> RootWindows(const char *property) {
    return WindowIds(RunTool("xprop", {"-root", property}));
}

quint64 TransientFor(const QWidget *window) {
    const auto ids =
        WindowIds(RunTool("xprop", {"-id", QString::number(window->winId()), "WM_TRANSIENT_FOR"}));
    return ids.empty() ? 0 : ids.front();
}

quint64 ActiveWindow() {
    const auto ids = RootWindows("_NET_ACTIVE_WINDOW");
    return ids.empty() ? 0 : ids.front();
}

// Its place in the stacking order, bottom first; -1 when the window manager does not
// list it.
int StackingPlace(const QWidget *window) {
    const auto stacking = RootWindows("_NET_CLIENT_LIST_STACKING");
    for (size_t i = 0; i < stacking.size(); ++i)
        if (stacking[i] == window->winId())
            return int(i);
    return -1;
}

bool Above(const QWidget *upper, const QWidget *lower) {
    return StackingPlace(upper) > StackingPlace(lower) && StackingPlace(lower) >= 0;
}

// A real click through the X server, so the window manager sees it.
void Click(const QWidget *widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    // No --sync: it would wait for ever when the pointer is there already.
    RunTool("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y()),
                        "sleep", "0.1", "click", "1"});
    QTest::qWait(300);
}

void Key(const char *key) {
    RunTool("xdotool", {"key", key});
    QTest::qWait(300);
}

bool WaitFor(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, 5000);
}

class WindowManager : public AppFixture {
protected:
    void Start() {
        StartApp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        ASSERT_TRUE(WaitFor([] { return StackingPlace(Form1) >= 0; }));
    }
};

} // namespace

TEST_F(WindowManager, DialogsStayAboveTheMainWindowAndGetTheKeyboard) {
    Start();
    Click(Form1->ToolButton3, Form1->ToolButton3->rect().center());
    ASSERT_TRUE(WaitFor([] { return Form4->isVisible() && StackingPlace(Form4) >= 0; }));
    Form6->show();
    ASSERT_TRUE(WaitFor([] { return StackingPlace(Form6) >= 0; }));

    for (const QWidget *dialog : {static_cast<QWidget *>(Form4), static_cast<QWidget *>(Form6)})
        EXPECT_EQ(TransientFor(dialog), Form1->winId()) << dialog->windowTitle().toStdString();

    // A click on the main window, beside both dialogs, makes it active but buries neither.
    const QPoint beside(3, Form1->height() - 6);
    Click(Form1, beside);
    ASSERT_TRUE(WaitFor([] { return ActiveWindow() == Form1->winId(); }));
    EXPECT_TRUE(Above(Form4, Form1));
    EXPECT_TRUE(Above(Form6, Form1));

    // "Опции" again gives the open dialog the keyboard: Esc closes it, Enter accepts.
    Click(Form1->ToolButton3, Form1->ToolButton3->rect().center());
    ASSERT_TRUE(WaitFor([] { return ActiveWindow() == Form4->winId(); }));
    Key("Escape");
    EXPECT_TRUE(WaitFor([] { return !Form4->isVisible(); }));
    Click(Form1->ToolButton3, Form1->ToolButton3->rect().center());
    ASSERT_TRUE(WaitFor([] { return Form4->isVisible() && ActiveWindow() == Form4->winId(); }));
    Click(Form1, beside);
    ASSERT_TRUE(WaitFor([] { return ActiveWindow() == Form1->winId(); }));
    Click(Form1->ToolButton3, Form1->ToolButton3->rect().center());
    ASSERT_TRUE(WaitFor([] { return ActiveWindow() == Form4->winId(); }));
    Key("Return");
    EXPECT_TRUE(WaitFor([] { return !Form4->isVisible(); }));
}

// A second start of the same copy opens no window of its own: the running one comes to
// the front, with the keyboard, and the second process ends.
TEST_F(WindowManager, ASecondStartBringsTheRunningWindowToTheFront) {
    Start();
    ListenForLaterStarts(InstanceName(CurrentProgramFolders().Settings), Form1, Form1);
    QWidget other;
    other.setWindowTitle("another program");
    other.resize(900, 700);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    RunTool("xdotool", {"windowactivate", "--sync", QString::number(other.winId())});
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == other.winId(); }));
    ASSERT_TRUE(Above(&other, Form1));

    // The same copy: the program beside the same supplied files, keeping its options there.
    const QString program = ProgramFolder() + "/pictora";
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("PICTORA_PROGRAM"), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    QProcess second;
    second.start(program, {});
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }))
        << "the second start showed a window of its own";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(WaitFor([] { return ActiveWindow() == Form1->winId(); }));
    EXPECT_TRUE(Above(Form1, &other));
}
