// The JPEG XL reader: the header, then a scaled and a whole decode.
#include "FuzzPicture.h"

// The decoder itself, as the plug-in holds it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return FuzzCodec(&JpegXlCodec(), data, size);
}
