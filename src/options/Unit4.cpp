#include "Unit4.h"

#include "Errors.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4() {
    Form4 = this;
    setWindowTitle(QStringLiteral("Опции"));
    setFixedSize(385, 425);
    Guarded([this] { FormCreate(); });
}

TForm4::~TForm4() {
    if (Form4 == this)
        Form4 = nullptr;
}

QString TForm4::AttributeCode() const { return QStringLiteral("B"); }

bool TForm4::ShowSizeChecked() const { return true; }

void TForm4::FormCreate() {}
