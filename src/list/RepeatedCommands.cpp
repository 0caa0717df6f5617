#include "Unit2.h"

void TForm1::SpeedButton1Click() {}
