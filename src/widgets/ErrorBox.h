#pragma once

#include <memory>

class QMessageBox;
class QString;
class QWidget;

// Shows errors in the standard message box, titled with the application title. The
// message also goes to the standard error stream, where a session started from a menu
// keeps it in its journal.
void InstallMessageBoxErrorBox();

// The box itself, at least wide enough for its title to be read in the title bar.
std::unique_ptr<QMessageBox> MakeErrorBox(const QString &title, const QString &message,
                                          QWidget *parent);
