#include "Unit2.h"

void TForm1::sp4Click() {}
