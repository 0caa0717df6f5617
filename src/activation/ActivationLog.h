#pragma once

#include <QLoggingCategory>

// Problems of enabling and disabling the program carries on after: a change that cannot be
// put back, a made bitmap that cannot be removed, a desktop's note on a wallpaper it shows.
// Warnings show unless QT_LOGGING_RULES asks for more or less.
Q_DECLARE_LOGGING_CATEGORY(lcActivation)
