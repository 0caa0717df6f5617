#include "Unit6.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6() {
    Form6 = this;
    setWindowTitle(QStringLiteral("Выбор директории"));
    setFixedSize(241, 309);
}

TForm6::~TForm6() {
    if (Form6 == this)
        Form6 = nullptr;
}
