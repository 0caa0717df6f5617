#include "Unit2.h"

void TForm1::Bitmap1Click() {}
void TForm1::Jpeg1Click() {}
void TForm1::N1Click() {}
