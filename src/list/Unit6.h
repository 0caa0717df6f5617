#pragma once

#include <QWidget>

// The directory chooser "Выбор директории".
class TForm6 : public QWidget {
    Q_OBJECT
public:
    TForm6();
    ~TForm6() override;
};

extern TForm6 *Form6;
