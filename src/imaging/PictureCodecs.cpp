/*
 * Maps each picture kind to the decoder this build has for it; BMP and JPEG have no entry here and
 * are counted as built separately.
 */
#include "imaging/PictureCodec.h"

#include "imaging/PictureDecoderModule.h"

const PictureCodec *PictureCodecOf(PictureKind kind) {
    switch (kind) {
#ifdef PICTORA_WITH_PNG
    case PictureKind::Png:
        return &PngCodec();
#endif
#ifdef PICTORA_WITH_WEBP
    case PictureKind::WebP:
        return &WebPCodec();
#endif
#ifdef PICTORA_WITH_HEIF
    case PictureKind::Heif:
    // AVIF has no decoder of its own; it is read by the plug-in's HEIF decoder.
    case PictureKind::Avif:
        return &PluginCodec(PictureKind::Heif);
#endif
#ifdef PICTORA_WITH_JXL
    case PictureKind::JpegXl:
        return &PluginCodec(PictureKind::JpegXl);
#endif
    default:
        return nullptr;
    }
}

bool PictureKindIsBuilt(PictureKind kind) {
    // Bitmap and Jpeg are named here because PictureCodecOf gives null for them.
    return kind == PictureKind::Bitmap || kind == PictureKind::Jpeg ||
           PictureCodecOf(kind) != nullptr;
}
