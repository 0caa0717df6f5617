/*
 * The plug-in's side of the lookup: it gives the decoders compiled into it, HEIF also for AVIF,
 * and null for any other kind.
 */
#include "imaging/PictureDecodersEntry.h"

const PictureCodec *PictureDecodersPlugin::Codec(PictureKind kind) const {
    switch (kind) {
#ifdef PICTORA_WITH_HEIF
    case PictureKind::Heif:
    case PictureKind::Avif:
        return &HeifCodec();
#endif
#ifdef PICTORA_WITH_JXL
    case PictureKind::JpegXl:
        return &JpegXlCodec();
#endif
    default:
        return nullptr;
    }
}
