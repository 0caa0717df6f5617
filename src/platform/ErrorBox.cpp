/*
 * Makes ShowErrorBox open a modal critical box with a single OK button over the active window.
 */
#include "ErrorBox.h"

#include "Errors.h"

#include <QApplication>
#include <QMessageBox>

void InstallMessageBoxErrorBox() {
    SetErrorBox([](const QString &title, const QString &message) {
        QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    });
}
