#pragma once

#include <QLoggingCategory>

// Problems of the platform layer the program carries on after: a registry hive that cannot
// be saved, a log-in entry that cannot be written or removed, a cursor that cannot be loaded.
// Warnings show unless QT_LOGGING_RULES asks for more or less.
inline const QLoggingCategory &lcPlatform() {
    static const QLoggingCategory category("pictora.platform", QtWarningMsg);
    return category;
}
