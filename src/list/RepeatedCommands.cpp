#include "Unit2.h"

#include "RepeatedEntries.h"

void TForm1::SpeedButton1Click() {
    if (Pictures->Count() == 0)
        return;
    Pictures->RemoveRows(RepeatedEntryFlags(Pictures->AllEntries()));
}
