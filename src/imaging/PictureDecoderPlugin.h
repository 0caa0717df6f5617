#pragma once

#include "imaging/PictureCodec.h"

#include <QtPlugin>

// What the picture decoders' plug-in offers: the decoders whose libraries cost the most to
// load (libheif and libjxl with their codecs), so that neither program's start pays for
// them. Both programs load it when such a picture is first measured or decoded.
class PictureDecoders {
public:
    virtual ~PictureDecoders() = default;
    // The decoder of `kind` (HEIF and AVIF share one), or null when the plug-in has none.
    virtual const PictureCodec *Codec(PictureKind kind) const = 0;
};

// Raise the number whenever PictureCodec, PictureKind or this interface changes: a plug-in
// left from another version would be called through a layout it was not built for, so one
// with another identifier is refused unloaded.
#define PICTORA_PICTURE_DECODERS_IID "org.pictora.imaging.PictureDecoders/1"
Q_DECLARE_INTERFACE(PictureDecoders, PICTORA_PICTURE_DECODERS_IID)
