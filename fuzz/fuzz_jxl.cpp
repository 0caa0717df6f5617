// The JPEG XL reader: the header, then a scaled and a whole decode.
#include "FuzzPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return FuzzPicture(PictureKind::JpegXl, data, size);
}
