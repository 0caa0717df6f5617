#include "desktop/GSettingsPluginEntry.h"

#include "desktop/GSettingsDesktop.h"

// The plug-in does not link the desktop library that defines it elsewhere.
Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

std::unique_ptr<Desktop> GSettingsPlugin::Make(GSettingsFamily family,
                                               const QString &schemaDirectory) {
    return std::make_unique<GSettingsDesktop>(family, schemaDirectory);
}
