#include "Unit2.h"

void TForm1::List1Click() {}
void TForm1::CenterClick() {}
void TForm1::TileClick() {}
void TForm1::StretchClick() {}
void TForm1::BestClick() {}
void TForm1::N5Click() {}
void TForm1::CleanButtonClick() {}
