// A decoders' plug-in as an older or newer Pictora would have built it: the same kind of
// plug-in, an interface identifier of another version. Loading it at all says so in the
// environment of the process that loaded it.
#include <QObject>
#include <QtPlugin>

namespace {
const bool Loaded = [] { return qputenv("PICTORA_OTHER_DECODERS_LOADED", "1"); }();
} // namespace

class OtherVersionDecoders : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.pictora.imaging.PictureDecoders/0")
};

#include "OtherVersionDecoders.moc"
