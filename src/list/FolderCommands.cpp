#include "app/Unit2.h"

#include "list/Unit6.h"

void TForm1::N6Click() {
    if (!FirstSelectedEntry())
        return;
    Form6->show();
    Form6->raise();
    Form6->activateWindow();
}
