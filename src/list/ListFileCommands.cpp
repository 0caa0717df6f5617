#include "Unit2.h"

void TForm1::LoadButtonClick() {}
void TForm1::SaveButtonClick() {}
