#pragma once

#include "imaging/PictureDecoderPlugin.h"

#include <QObject>

// The HEIF, AVIF and JPEG XL decoders as a plug-in of their own (see PictureDecoderPlugin.h).
class PictureDecodersPlugin : public QObject, public PictureDecoders {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID PICTORA_PICTURE_DECODERS_IID)
    Q_INTERFACES(PictureDecoders)
public:
    const PictureCodec *Codec(PictureKind kind) const override;
};
