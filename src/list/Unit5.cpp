/*
 * A fixed-size progress window with an animation, a gauge and a cancel button, plus ProgressRun,
 * which shows it for one batch and puts it back afterwards. The global Form5 points at the live
 * window: the constructor sets it, and only that same window's destructor clears it. While the
 * window is visible, it takes the activation back whenever it loses it, unless a modal box is up.
 */
#include "list/Unit5.h"

#include "widgets/Gauge.h"
#include "widgets/SearchAnimation.h"
#include "widgets/WindowPlacement.h"
#include "widgets/WindowsFont.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>

TForm5 *Form5 = nullptr;

TForm5::TForm5(std::function<void()> cancel)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Cancel(std::move(cancel)) {
    Form5 = this;
    setWindowTitle(QStringLiteral("Работа..."));
    setFixedSize(353, 105);
    PlaceScreenCentred(this);
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 13));

    Animate1 = new SearchAnimation(this);
    Animate1->setGeometry(8, 8, 80, 50);

    g1 = new Gauge(this);
    g1->setGeometry(96, 20, 249, 25);

    Button1 = new QPushButton(QStringLiteral("Отменить!!!"), this);
    Button1->setGeometry(0, 70, 353, 35);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

TForm5::~TForm5() {
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::Button1Click() {
    // With no callback given at construction, the button does nothing.
    if (Cancel)
        Cancel();
}

void TForm5::FormDeactivate() {
    // A modal box (an error shown meanwhile) must keep the activation, or the two would
    // take it from each other for ever.
    if (isVisible() && !QApplication::activeModalWidget())
        activateWindow();
}

void TForm5::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Only a loss of activation matters here; gaining it triggers nothing.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        FormDeactivate();
}

ProgressRun::ProgressRun(TForm5 &window, int maximum, QWidget *returnTo)
    : Window(window), ReturnTo(returnTo) {
    Window.g1->SetMaxValue(maximum);
    Window.show();
    Window.Animate1->SetActive(true);
}

ProgressRun::~ProgressRun() {
    Window.g1->SetProgress(0);
    Window.Animate1->SetActive(false);
    // This is read before hide(), because a hidden window no longer holds the activation.
    const bool hadActivation = Window.isActiveWindow();
    Window.hide();
    if (hadActivation && ReturnTo)
        ReturnTo->activateWindow();
}

void ProgressRun::Step() {
    Window.g1->AddProgress(1);
}
