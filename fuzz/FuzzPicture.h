#pragma once

// A further kind's reader: the header, then a decode at a preview's size and a whole one.
#include "imaging/PictureCodec.h"
#include "platform/Errors.h"

#include <QBuffer>

#include <cstdint>

inline int FuzzCodec(const PictureCodec *codec, const uint8_t *data, size_t size) {
    if (!codec)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString name = QStringLiteral("fuzz");
    try {
        const QSize full = codec->ReadSize(buffer, name);
        // Keep the fuzzer's runs short; the program's own limit is far larger, and a big
        // frame costs the same time whatever its bytes.
        if (qint64(full.width()) * full.height() > 1024 * 1024)
            return 0;
        codec->Decode(bytes, full, QSize(64, 48), nullptr, name);
        codec->Decode(bytes, full, QSize(), nullptr, name);
    } catch (const PlatformError &) {
    }
    return 0;
}

inline int FuzzPicture(PictureKind kind, const uint8_t *data, size_t size) {
    return FuzzCodec(PictureCodecOf(kind), data, size);
}
