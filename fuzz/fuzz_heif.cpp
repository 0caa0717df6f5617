// The HEIF and AVIF reader: the header, then a scaled and a whole decode.
#include "FuzzPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return FuzzPicture(PictureKind::Heif, data, size);
}
