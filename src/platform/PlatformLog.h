#pragma once

#include <QLoggingCategory>

// Problems of the platform layer the program carries on after: a registry hive that cannot
// be saved, a log-in entry that cannot be written or removed, an error with no error box to
// show it in. Warnings show unless QT_LOGGING_RULES asks for more or less.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
