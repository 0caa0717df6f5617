/*
 * Defines the category declared in the header, enabled from warning level up.
 */
#include "imaging/ImagingLog.h"

Q_LOGGING_CATEGORY(lcImaging, "pictora.imaging", QtWarningMsg)
