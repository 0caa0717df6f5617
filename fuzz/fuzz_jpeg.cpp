// The JPEG reader: the header, then a scaled and a full decode.
#include "imaging/JpegCodec.h"
#include "platform/Errors.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        const QSize full = ReadJpegHeader(buffer);
        // Keep the fuzzer's runs short; the program's own limit is far larger, and a big
        // frame costs the same time whatever its bytes.
        if (qint64(full.width()) * full.height() > 1024 * 1024)
            return 0;
        buffer.seek(0);
        DecodeJpeg(buffer, ChooseJpegScale(full, QSize(64, 48)));
        buffer.seek(0);
        DecodeJpeg(buffer, 8);
    } catch (const PlatformError &) {
    }
    return 0;
}
