#pragma once

#include <QLoggingCategory>

// What the widgets layer tells a reader of the program's log: every error the error box shows.
// Warnings show unless QT_LOGGING_RULES asks for more or less.
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
