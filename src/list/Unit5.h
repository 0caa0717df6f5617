#pragma once

#include <QWidget>

class Gauge;
class QPushButton;
class SearchAnimation;

// The progress window "Работа...": shown by the long batches of the main window.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    TForm5();
    ~TForm5() override;

    Gauge *g1 = nullptr;
    SearchAnimation *Animate1 = nullptr;
    QPushButton *Button1 = nullptr;

    void Button1Click();
    void FormDeactivate();

protected:
    void changeEvent(QEvent *event) override;
};

extern TForm5 *Form5;
