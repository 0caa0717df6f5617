/*
 * Compresses a picture into an in-memory baseline JPEG. EncodeJpeg first flattens the image over
 * black, then StageEncode drives libjpeg row by row into a buffer that jpeg_mem_dest fills and
 * grows. The Compressor owns that buffer and the library state, and frees both whichever way the
 * encode ends. A libjpeg error jumps back to StageEncode's setjmp and becomes EJpegError.
 */
#include "imaging/JpegCodec.h"
#include "imaging/JpegLibrary.h"
#include "imaging/Pictures.h"

#include "platform/Errors.h"

#include <cstdlib>

// Encoding JPEG: baseline YCbCr from 32-bit pixels.

namespace {
struct Compressor {
    jpeg_compress_struct info{};
    jpeg::ErrorManager error{};
    // jpeg_mem_dest sets these during compression; outputSize holds the final byte count only
    // after jpeg_finish_compress.
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;

    Compressor() { info.err = jpeg::InstallErrorManager(error); }
    // Also runs after a longjmp has left StageEncode, so a failed encode still releases the
    // library state and the buffer.
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(output);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
};

bool StageEncode(Compressor &c, const uchar *bits, qsizetype bytesPerLine, int width, int height,
                 int quality) {
    // A nonzero return means error_exit jumped back here; returning false lets the caller throw
    // from its own frame.
    if (setjmp(c.error.jump))
        return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.output, &c.outputSize);
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    // Four components, because each 32-bit pixel carries a padding byte that Rgb32Space tells
    // libjpeg to skip.
    c.info.input_components = 4;
    c.info.in_color_space = jpeg::Rgb32Space;
    jpeg_set_defaults(&c.info); // YCbCr, sequential Huffman: a baseline file
    // TRUE limits the quantization tables to baseline values.
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        // const_cast only because JSAMPROW is non-const; compression reads rows and never writes
        // them.
        JSAMPROW row = const_cast<uchar *>(bits) + qsizetype(c.info.next_scanline) * bytesPerLine;
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return true;
}
} // namespace

QByteArray EncodeJpeg(const QImage &image, int quality) {
    const QImage rgb = OpaqueOverBlack(image);
    Compressor c;
    if (!StageEncode(c, rgb.constBits(), rgb.bytesPerLine(), rgb.width(), rgb.height(), quality))
        throw EJpegError(c.error.pub.msg_code);
    // Copies the bytes out, since the Compressor frees output when it goes out of scope.
    return QByteArray(reinterpret_cast<const char *>(c.output), qsizetype(c.outputSize));
}
