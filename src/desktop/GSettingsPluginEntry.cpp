// The GSettings back end as a plug-in of its own (see GSettingsPlugin.h).
#include "desktop/GSettingsDesktop.h"
#include "desktop/GSettingsPlugin.h"

#include <QObject>

// The plug-in does not link the desktop library that defines it elsewhere.
Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

class GSettingsPlugin : public QObject, public GSettingsBackEnds {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PICTORA_GSETTINGS_IID)
    Q_INTERFACES(GSettingsBackEnds)
public:
    std::unique_ptr<Desktop> Make(GSettingsFamily family,
                                  const QString &schemaDirectory) override {
        return std::make_unique<GSettingsDesktop>(family, schemaDirectory);
    }
};

#include "GSettingsPluginEntry.moc"
