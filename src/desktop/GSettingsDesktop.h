#pragma once

#include "desktop/Desktop.h"
#include "desktop/GSettingsPlugin.h"

// GNOME (and Ubuntu, Budgie, Unity), Cinnamon and MATE through GIO's GSettings. The schema
// and every key are looked up before use: GIO aborts the process on a missing one.
class GSettingsDesktop : public Desktop {
public:
    // schemaDirectory: compiled schemas to use instead of the system's (tests).
    explicit GSettingsDesktop(GSettingsFamily family, QString schemaDirectory = QString());
    QString Name() const override;
    QColor BackgroundColor() const override { return Qt::black; }
    bool SpansMonitors() const override { return true; }
    DesktopOutcome Apply(const WallpaperSpec &spec) override;

    static QString SchemaId(GSettingsFamily family);
    // The picture-options value for a placement; the same names on all three desktops.
    static QString PictureOptions(WallpaperFit fit, bool spanned);

private:
    GSettingsFamily Family;
    QString SchemaDirectory;
};
