#pragma once

#include <QLoggingCategory>

// Problems of enabling and disabling the program carries on after: a change that cannot be
// put back, a made bitmap that cannot be removed. Warnings show unless QT_LOGGING_RULES asks
// for more or less.
inline const QLoggingCategory &lcActivation() {
    static const QLoggingCategory category("pictora.activation", QtWarningMsg);
    return category;
}
