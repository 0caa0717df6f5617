// The GSettings back end as a module of its own (see GSettingsModule.h).
#include "desktop/GSettingsModule.h"

Q_LOGGING_CATEGORY(lcDesktop, "pictora.desktop", QtWarningMsg)

extern "C" Q_DECL_EXPORT Desktop *PictoraMakeGSettingsDesktop(int family) {
    return new GSettingsDesktop(GSettingsFamily(family));
}
