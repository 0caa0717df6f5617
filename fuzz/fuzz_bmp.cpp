// The BMP reader: header checks, then decoding what passed them.
#include "imaging/BmpCodec.h"

#include <QBuffer>

#include <cstdint>

// Parses a BMP header from the input's first BmpHeaderBytes bytes, told the whole input's length,
// and decodes from the start of the full input only when a header comes back and its width times
// height is at most 4096 times 4096.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto header = ParseBmpHeader(bytes.left(BmpHeaderBytes), bytes.size());
    if (!header || qint64(header->size.width()) * header->size.height() > 4096 * 4096)
        return 0;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    DecodeBmp(buffer, *header);
    return 0;
}
