#include "Unit2.h"

void TForm1::file1DblClick() {}
void TForm1::N2Click() {}
void TForm1::N3Click() {}
