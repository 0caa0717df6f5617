#pragma once

// Shows errors in the standard message box, titled with the application title.
void InstallMessageBoxErrorBox();
