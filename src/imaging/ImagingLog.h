#pragma once

#include <QLoggingCategory>

// Problems of the imaging layer the program carries on after: a cursor that cannot be loaded.
// Warnings show unless QT_LOGGING_RULES asks for more or less.
Q_DECLARE_LOGGING_CATEGORY(lcImaging)
