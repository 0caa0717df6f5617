#include "Unit2_2.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2() {
    Form2 = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

TForm2::~TForm2() {
    if (Form2 == this)
        Form2 = nullptr;
}
