#pragma once

#include <QString>

class QObject;
class QWidget;

// One running copy per user, settings folder and display session. A later start of the same copy
// shows no window of its own, which would land on top of the first one and share its files: it
// brings the running window to the front and ends.

// The name the running copy listens on, for the folder its options are kept in.
QString InstanceName(const QString &settingsFolder);
// True when a running copy took this start over.
bool HandOverToRunningCopy(const QString &name);
// Listens for later starts while `owner` lives; each brings `window` to the front.
void ListenForLaterStarts(const QString &name, QObject *owner, QWidget *window);
// Shows the window unminimized, on top and with the keyboard.
void BringToFront(QWidget *window);
