// A GSettings plug-in as an older or newer Pictora would have built it: the same kind of
// plug-in, an interface identifier of another version. Loading it at all says so in the
// environment of the process that loaded it.
#include <QObject>
#include <QtPlugin>

namespace {
const bool Loaded = [] { return qputenv("PICTORA_OTHER_VERSION_LOADED", "1"); }();
} // namespace

class OtherVersionPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.pictora.desktop.GSettingsBackEnds/0")
};

#include "OtherVersionPlugin.moc"
