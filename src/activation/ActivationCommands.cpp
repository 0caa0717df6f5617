#include "Unit2.h"

void TForm1::sp1Click() {}
void TForm1::sp2Click() {}
