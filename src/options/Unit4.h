#pragma once

#include <QString>
#include <QWidget>

// The options dialog "Опции".
class TForm4 : public QWidget {
    Q_OBJECT
public:
    TForm4();
    ~TForm4() override;

    // The live options: the checked attribute button's code and the size box.
    QString AttributeCode() const;
    bool ShowSizeChecked() const;

    void FormCreate();
};

extern TForm4 *Form4;
