/*
 * Defines the activation logging category, showing warnings and above.
 */
#include "activation/ActivationLog.h"

Q_LOGGING_CATEGORY(lcActivation, "pictora.activation", QtWarningMsg)
