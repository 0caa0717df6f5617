#include "Unit5.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5() {
    Form5 = this;
    setWindowTitle(QStringLiteral("Работа..."));
    setFixedSize(353, 105);
}

TForm5::~TForm5() {
    if (Form5 == this)
        Form5 = nullptr;
}
