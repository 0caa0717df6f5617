#pragma once

#include "desktop/GSettingsPlugin.h"

#include <QObject>

// The GSettings back end as a plug-in of its own (see GSettingsPlugin.h).
class GSettingsPlugin : public QObject, public GSettingsBackEnds {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PICTORA_GSETTINGS_IID)
    Q_INTERFACES(GSettingsBackEnds)
public:
    std::unique_ptr<Desktop> Make(GSettingsFamily family, const QString &schemaDirectory) override;
};
