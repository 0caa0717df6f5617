/*
 * Defines the widgets logging category, enabled by default from warnings upward.
 */
#include "widgets/WidgetsLog.h"

Q_LOGGING_CATEGORY(lcWidgets, "pictora.widgets", QtWarningMsg)
