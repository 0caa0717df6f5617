#include "Unit2.h"

void TForm1::N6Click() {}
