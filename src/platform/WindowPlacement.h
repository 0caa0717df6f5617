#pragma once

class QWidget;

// Places a window in the middle of the screen.
void PlaceScreenCentred(QWidget *window);
