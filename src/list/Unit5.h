#pragma once

#include <QWidget>

#include <functional>

class Gauge;
class QPushButton;
class SearchAnimation;

// The progress window "Работа...": shown by the long batches of the main window.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    // `cancel` is what "Отменить!!!" does to the running batch.
    explicit TForm5(std::function<void()> cancel = {});
    ~TForm5() override;

    Gauge *g1 = nullptr;
    SearchAnimation *Animate1 = nullptr;
    QPushButton *Button1 = nullptr;

    void Button1Click();
    void FormDeactivate();

protected:
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> Cancel;
};

extern TForm5 *Form5;

// One run of the progress window: from the constructor to the destructor it is shown with
// its gauge's maximum set and the animation running; then the gauge is reset, the
// animation stopped and the window hidden, also when the run ends by an error. When the
// window held the keyboard, `returnTo` (if given) gets it back.
class ProgressRun {
public:
    ProgressRun(TForm5 &window, int maximum, QWidget *returnTo = nullptr);
    ~ProgressRun();
    ProgressRun(const ProgressRun &) = delete;
    ProgressRun &operator=(const ProgressRun &) = delete;

    void Step();

private:
    TForm5 &Window;
    QWidget *ReturnTo;
};
