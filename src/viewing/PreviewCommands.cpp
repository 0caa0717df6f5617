#include "Unit2.h"

void TForm1::file1Click() {}
void TForm1::List1DblClick() {}
void TForm1::image1Click() {}
