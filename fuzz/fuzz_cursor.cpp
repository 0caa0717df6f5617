// The cursor-file reader.
#include "imaging/CursorFile.h"

#include <cstdint>

// Hands each input whole to the cursor-file parser, ignoring what it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ParseCursorFile(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
