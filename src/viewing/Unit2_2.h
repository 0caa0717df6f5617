#pragma once

#include <QWidget>

// The borderless full-size viewer.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;
};

extern TForm2 *Form2;
