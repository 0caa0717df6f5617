/*
 * Decodes and encodes JPEG through libjpeg. A decode reads the header from the device's start and
 * picks up the EXIF orientation. It then sets a 1/8 to 8/8 output scale and colour space, decodes
 * straight into a 32-bit frame from a small pool of reused buffers, converts CMYK rows in place
 * and finally turns the frame upright. Each libjpeg call that can fail runs inside a Stage
 * function that sets the jump point, while the Decompressor or Compressor outside it owns the
 * library state and frees it on every exit. A progress hook caps progressive scans and polls a
 * stop flag, and errors surface as EJpegError with the library's message code.
 */
#include "imaging/JpegCodec.h"

#include "imaging/ImageMemory.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports fatal errors by calling error_exit, which must not return. We leave
// with longjmp back into the stage that called the library. Each stage is a function
// whose own frame holds nothing with a destructor, so the jump skips no C++ cleanup.

namespace {

// libjpeg-turbo's own fuzzers stop progressive files here: beyond it a small file can
// keep the decoder busy for many seconds.
constexpr int MaxScans = 100;

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The bytes written per pixel match QImage's RGB32 in memory, a native 32-bit word with red, green
// and blue in its low three bytes, so the byte order reverses with endianness.
constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_BGRX;
#else
constexpr J_COLOR_SPACE Rgb32Space = JCS_EXT_XRGB;
#endif

// pub must stay first: libjpeg holds only a pointer to it, and the handlers cast that pointer back
// to reach jump and completeOnly.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool completeOnly = false; // data that ends early is an error, not a warning
};

// Replaces libjpeg's default handler, which ends the process; msg_code is left set for Throw to
// report.
[[noreturn]] void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

// Warnings leave the picture as decoded; nothing goes to stderr.
void OnMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings; only the early-end warning, and only in a complete-only
    // decode, becomes a failure, carrying JWRN_JPEG_EOF as its code.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF &&
        reinterpret_cast<ErrorManager *>(cinfo->err)->completeOnly)
        std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}
void OnOutput(j_common_ptr) {}

// Never returns: error_exit is OnError, which jumps back to the current stage.
void Fail(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(cinfo);
}

// The progress monitor also lets another thread stop a decode that is no longer wanted.
struct ProgressMonitor {
    // pub is first, so cinfo->progress can be cast back to reach stop.
    jpeg_progress_mgr pub;
    const std::atomic<bool> *stop;
};

void OnProgress(j_common_ptr cinfo) {
    auto *info = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Example: the 101st scan of a progressive file ends the decode with JERR_BAD_PROGRESSION.
    if (info->input_scan_number > MaxScans)
        Fail(cinfo, JERR_BAD_PROGRESSION);
    const auto *monitor = reinterpret_cast<const ProgressMonitor *>(cinfo->progress);
    // Relaxed order is enough: the flag is only polled, and a late read costs one more progress
    // call.
    if (monitor->stop && monitor->stop->load(std::memory_order_relaxed))
        Fail(cinfo, JMSG_LASTMSGCODE); // no library message has this number
}

// Source manager over a QIODevice, read in chunks from the device's start.
struct DeviceSource {
    jpeg_source_mgr pub;
    QIODevice *device;
    JOCTET *buffer;
    size_t bufferSize;
    bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) {
    // Marks the first fill, so an empty device is an error rather than a truncated file.
    reinterpret_cast<DeviceSource *>(cinfo->src)->startOfFile = true;
}

boolean FillInput(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<DeviceSource *>(cinfo->src);
    qint64 got = src->device->read(reinterpret_cast<char *>(src->buffer), qint64(src->bufferSize));
    // read gives 0 at the end and -1 on error; both end the data.
    if (got <= 0) {
        if (src->startOfFile)
            Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_INPUT_EMPTY);
        // A truncated file: warn and end it, as libjpeg's own file source does.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A fake end-of-image marker, 0xFF 0xD9, lets the decoder finish with what it has.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = size_t(got);
    src->startOfFile = false;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    // Zero or negative counts skip nothing.
    if (count <= 0)
        return;
    auto *source = reinterpret_cast<DeviceSource *>(cinfo->src);
    jpeg_source_mgr *src = cinfo->src;
    // Seeking only pays when the skip goes past the buffered bytes and the device can seek.
    if (count > long(src->bytes_in_buffer) && !source->device->isSequential()) {
        // Large markers (EXIF thumbnails, colour profiles) are passed over, not read.
        const qint64 rest = count - long(src->bytes_in_buffer);
        src->bytes_in_buffer = 0;
        // A marker that claims more than the file holds ends the data here.
        const qint64 target = qMin(source->device->pos() + rest, source->device->size());
        // If the seek fails, the rest is read and discarded below, starting from an empty buffer.
        if (source->device->seek(target))
            return;
        count = rest;
    }
    // Each fill reloads the buffer; at the end of the file it gives the fake end marker, so the
    // count still shrinks.
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

// Holds every structure libjpeg keeps pointers to, so copying is deleted and the object stays in
// place for its whole life.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    DeviceSource source{};
    ProgressMonitor progress{};
    int orientation = 1; // EXIF orientation of the stored pixels

    Decompressor(QIODevice &device, size_t bufferSize, const std::atomic<bool> *stop = nullptr) {
        // The handlers are set before jpeg_create_decompress, so a failure during creation already
        // jumps instead of exiting.
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = OnError;
        error.pub.emit_message = OnMessage;
        error.pub.output_message = OnOutput;
        source.device = &device;
        source.bufferSize = bufferSize;
        progress.pub.progress_monitor = OnProgress;
        progress.stop = stop;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); } // safe on a never-created struct
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    // Reports the code the last failure left in msg_code, for example JMSG_LASTMSGCODE after a
    // stop.
    [[noreturn]] void Throw() const { throw EJpegError(error.pub.msg_code); }
};

bool StageReadHeader(Decompressor &d) {
    // setjmp returns nonzero only after OnError jumps back; the stage then reports failure, and
    // its caller throws outside the jump's reach.
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
    // The buffer lives in the library's permanent pool and is freed by jpeg_destroy_decompress.
    d.source.buffer = static_cast<JOCTET *>((*d.info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&d.info), JPOOL_PERMANENT, d.source.bufferSize));
    d.source.pub.init_source = InitSource;
    d.source.pub.fill_input_buffer = FillInput;
    d.source.pub.skip_input_data = SkipInput;
    d.source.pub.resync_to_restart = jpeg_resync_to_restart;
    d.source.pub.term_source = TermSource;
    d.info.src = &d.source.pub;
    d.info.progress = &d.progress.pub;
    // The orientation lives in the EXIF block, which comes before the frame header.
    jpeg_save_markers(&d.info, JPEG_APP0 + 1, 0xFFFF);
    // TRUE: a stream of tables alone, with no picture, is an error.
    jpeg_read_header(&d.info, TRUE);
    // The product is taken in 64 bits, so two large dimensions cannot overflow before the
    // comparison.
    if (qint64(d.info.image_width) * d.info.image_height > MaxPicturePixels)
        Fail(reinterpret_cast<j_common_ptr>(&d.info), JERR_IMAGE_TOO_BIG);
    return true;
}

void ReadHeaderOrThrow(Decompressor &d) {
    // Every read starts from byte 0, so the same device can be read for its header and decoded
    // again later.
    if (!d.source.device->isOpen() || !d.source.device->seek(0))
        throw EJpegError(JERR_FILE_READ);
    if (!StageReadHeader(d))
        d.Throw();
    // Only the first APP1 marker that starts with the EXIF signature counts; other APP1 blocks are
    // skipped, and without one the orientation stays 1.
    for (jpeg_saved_marker_ptr marker = d.info.marker_list; marker; marker = marker->next) {
        const QByteArrayView data(reinterpret_cast<const char *>(marker->data),
                                  qsizetype(marker->data_length));
        if (marker->marker == JPEG_APP0 + 1 && data.startsWith(QByteArrayView("Exif\0\0", 6))) {
            d.orientation = ExifOrientation(data);
            break;
        }
    }
}

bool StageSetScale(Decompressor &d, int scale, bool cmyk) {
    if (setjmp(d.error.jump))
        return false;
    // The output is scale/8 of the stored size: scale 2 gives a quarter of each side.
    d.info.scale_num = unsigned(scale);
    d.info.scale_denom = 8;
    // CMYK comes out as 4 raw bytes per pixel, the same width as RGB32, so it can be converted in
    // the frame afterwards.
    d.info.out_color_space = cmyk ? JCS_CMYK : Rgb32Space;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// libjpeg hands CMYK out as it is stored; Adobe's files store it inverted.
void CmykRowToRgb32(uchar *row, JDIMENSION width, bool inverted) {
    // In place: each pixel's four bytes are read before those same four bytes are overwritten with
    // its RGB value.
    auto *out = reinterpret_cast<QRgb *>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const int c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
        // Example: inverted 255, 0, 0, 255 and plain 0, 255, 255, 0 both give red, 255, 0, 0.
        if (inverted)
            out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
        else
            out[x] = qRgb((255 - c) * (255 - k) / 255, (255 - m) * (255 - k) / 255,
                          (255 - y) * (255 - k) / 255);
    }
}

bool StageDecode(Decompressor &d, uchar *bits, qsizetype bytesPerLine, bool cmyk) {
    if (setjmp(d.error.jump))
        return false;
    jpeg_start_decompress(&d.info);
    // The Adobe marker is known once the header is read; it selects the inverted formula for every
    // row.
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < d.info.output_height) {
        // Up to 16 row pointers into the frame per call, so libjpeg writes straight into the
        // image.
        JSAMPROW rows[16];
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + i) * bytesPerLine;
        // libjpeg may deliver fewer rows than asked; only those are converted, and the loop
        // resumes from output_scanline.
        const JDIMENSION done = jpeg_read_scanlines(&d.info, rows, count);
        if (cmyk)
            for (JDIMENSION i = 0; i < done; ++i)
                CmykRowToRgb32(rows[i], d.info.output_width, inverted);
    }
    // The rest of the stream (trailing markers) does not change the picture: no
    // jpeg_finish_decompress, whose complaints would only spoil a complete image.
    return true;
}

struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager error{};
    // Filled by jpeg_mem_dest, which allocates the buffer; the destructor frees it with free.
    unsigned char *output = nullptr;
    unsigned long outputSize = 0;

    Compressor() {
        info.err = jpeg_std_error(&error.pub);
        error.pub.error_exit = OnError;
        error.pub.emit_message = OnMessage;
        error.pub.output_message = OnOutput;
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(output);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;
};

bool StageEncode(Compressor &c, const uchar *bits, qsizetype bytesPerLine, int width, int height,
                 int quality) {
    if (setjmp(c.error.jump))
        return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.output, &c.outputSize);
    c.info.image_width = JDIMENSION(width);
    c.info.image_height = JDIMENSION(height);
    // Four bytes per RGB32 pixel; the extended colour space passes over the unused byte.
    c.info.input_components = 4;
    // in_color_space must be set before jpeg_set_defaults, which chooses the file's colour space
    // from it.
    c.info.in_color_space = Rgb32Space;
    jpeg_set_defaults(&c.info); // YCbCr, sequential Huffman: a baseline file
    // TRUE keeps the quantisation values within baseline limits even at low quality.
    jpeg_set_quality(&c.info, quality, TRUE);
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        // libjpeg takes non-const rows but only reads them when compressing.
        JSAMPROW row = const_cast<uchar *>(bits) + qsizetype(c.info.next_scanline) * bytesPerLine;
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    // Flushes the last data into output and sets outputSize.
    jpeg_finish_compress(&c.info);
    return true;
}

// Recently released frame buffers, kept for the next decode of a similar size.
struct FrameBlock {
    PixelMemory memory;
    size_t capacity;
};

class FramePool {
public:
    // Takes the smallest idle block that holds need without wasting more than half of it: a need
    // of 10 MB takes a 16 MB block but not a 24 MB one.
    FrameBlock *Take(size_t need) {
        std::lock_guard<std::mutex> lock(Mutex);
        auto best = Idle.end();
        for (auto it = Idle.begin(); it != Idle.end(); ++it)
            if ((*it)->capacity >= need && (*it)->capacity / 2 <= need &&
                (best == Idle.end() || (*it)->capacity < (*best)->capacity))
                best = it;
        if (best == Idle.end())
            return nullptr;
        FrameBlock *block = *best;
        Idle.erase(best);
        IdleBytes -= block->capacity;
        return block;
    }

    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex);
        for (FrameBlock *block : Idle) {
            FreePixelMemory(block->memory);
            delete block;
        }
        Idle.clear();
        IdleBytes = 0;
    }

    // Eviction is from the front, the block idle longest, until at most two blocks and 512 MiB
    // remain.
    void Give(FrameBlock *block) {
        std::lock_guard<std::mutex> lock(Mutex);
        Idle.push_back(block);
        IdleBytes += block->capacity;
        // Oldest first out, so the pool follows what is decoded now.
        while (Idle.size() > MaxIdleBlocks || IdleBytes > MaxIdleBytes) {
            FrameBlock *old = Idle.front();
            Idle.erase(Idle.begin());
            IdleBytes -= old->capacity;
            FreePixelMemory(old->memory);
            delete old;
        }
    }

private:
    static constexpr size_t MaxIdleBlocks = 2;
    static constexpr size_t MaxIdleBytes = size_t(512) << 20;
    std::mutex Mutex;
    std::vector<FrameBlock *> Idle;
    size_t IdleBytes = 0;
};

FramePool &Pool() {
    // Never destroyed: images may outlive static destruction at exit.
    static FramePool *pool = new FramePool;
    return *pool;
}

void ReleaseFrame(void *info) {
    Pool().Give(static_cast<FrameBlock *>(info));
}

} // namespace

// Codes for callers to compare with an EJpegError's code: too many scans, a picture over the pixel
// limit, and a stop request.
int JpegTooManyScansCode() {
    return JERR_BAD_PROGRESSION;
}
int JpegTooBigCode() {
    return JERR_IMAGE_TOO_BIG;
}
int JpegStoppedCode() {
    return JMSG_LASTMSGCODE;
}

void ReleaseIdleFrames() {
    Pool().Clear();
}

QImage ReusableFrame(QSize size, QImage::Format format) {
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 4 bytes: a width of 3 at 24 bits needs 12 bytes per line.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    if (bytesPerLine > std::numeric_limits<int>::max())
        return QImage();
    const size_t need = size_t(bytesPerLine) * size_t(size.height());
    FrameBlock *block = Pool().Take(need);
    if (!block) {
        const PixelMemory memory = AllocatePixelMemory(need);
        if (!memory.Bits)
            return QImage();
        // A new block's capacity is exactly this frame's need; later it may serve frames from half
        // that size up.
        block = new FrameBlock{memory, need};
    }
    QImage image(static_cast<uchar *>(block->memory.Bits), size.width(), size.height(),
                 qsizetype(bytesPerLine), format, ReleaseFrame, block);
    // A null image takes no ownership, so the block is handed to the pool here.
    if (image.isNull())
        ReleaseFrame(block);
    return image;
}

QSize ReadJpegHeader(QIODevice &device) {
    // A 4 KiB buffer, since only the header and markers are read and large markers are seeked
    // past.
    Decompressor d(device, 4096);
    ReadHeaderOrThrow(d);
    // Example: a stored 4000x3000 picture with orientation 6 reports 3000x4000.
    return UprightSize(QSize(int(d.info.image_width), int(d.info.image_height)), d.orientation);
}

int ExifOrientation(QByteArrayView exif) {
    // "Exif\0\0", then a TIFF header: byte order, 42, the offset of the first IFD.
    if (exif.size() < 6 + 8 || !exif.startsWith(QByteArrayView("Exif\0\0", 6)))
        return 1;
    const auto *tiff = reinterpret_cast<const uchar *>(exif.data()) + 6;
    const qsizetype size = exif.size() - 6;
    bool little;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return 1;
    const auto read16 = [&](qsizetype at) {
        return little ? quint32(tiff[at] | tiff[at + 1] << 8)
                      : quint32(tiff[at] << 8 | tiff[at + 1]);
    };
    const auto read32 = [&](qsizetype at) {
        return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
    };
    if (read16(2) != 42)
        return 1;
    const quint32 first = read32(4);
    // Leaves room for the 2-byte entry count.
    if (first > quint32(size - 2))
        return 1;
    const quint32 count = read16(first);
    for (quint32 i = 0; i < count; ++i) {
        // 12-byte entries follow the count; the scan stops at the first entry that would run past
        // the block.
        const qint64 entry = qint64(first) + 2 + qint64(i) * 12;
        if (entry + 12 > size)
            break;
        if (read16(entry) != 0x0112)
            continue;
        const quint32 type = read16(entry + 2); // 3: SHORT, stored in the entry itself
        const quint32 value = read16(entry + 8);
        // Tag 0x0112 counts only with type SHORT and a value from 1 to 8; anything else reads as
        // upright.
        return type == 3 && read32(entry + 4) >= 1 && value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

QSize UprightSize(QSize stored, int orientation) {
    return orientation >= 5 && orientation <= 8 ? stored.transposed() : stored;
}

// Mirrors and quarter turns that undo the stored orientation; values outside 2 to 8 return the
// picture as it is.
QImage TurnUpright(const QImage &stored, int orientation) {
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5: // transposed: the stored rows are the upright columns
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

// Example: a width of 1001 at scale 1 gives (1001 + 7) / 8 = 126.
QSize JpegScaledSize(QSize full, int scale) {
    // libjpeg rounds scaled dimensions up.
    return QSize(int((qint64(full.width()) * scale + 7) / 8),
                 int((qint64(full.height()) * scale + 7) / 8));
}

// The smallest scale whose output still covers target on both sides: 4000x3000 for 1000x800
// rejects 2, which gives 1000x750, and takes 3, which gives 1500x1125.
int ChooseJpegScale(QSize full, QSize target) {
    for (int scale = 1; scale < 8; ++scale) {
        const QSize scaled = JpegScaledSize(full, scale);
        if (scaled.width() >= target.width() && scaled.height() >= target.height())
            return scale;
    }
    // No smaller scale covers the target, so the full size is decoded.
    return 8;
}

// The code a complete-only decode fails with when the file ends early.
int JpegEndsEarlyCode() {
    return JWRN_JPEG_EOF;
}

namespace {
QImage Decode(QIODevice &device, int scale, const std::atomic<bool> *stop, bool completeOnly) {
    // A 256 KiB buffer for the coded data.
    Decompressor d(device, 256 * 1024, stop);
    d.error.completeOnly = completeOnly;
    ReadHeaderOrThrow(d);
    // libjpeg decodes YCCK to CMYK, so both take the CMYK path.
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    // Scales outside 1 to 8 are clamped, so 0 decodes at 1/8 and 12 at full size.
    if (!StageSetScale(d, std::clamp(scale, 1, 8), cmyk))
        d.Throw();
    // The frame has the scaled output size, before any turn.
    QImage frame = ReusableFrame(QSize(int(d.info.output_width), int(d.info.output_height)),
                                 QImage::Format_RGB32);
    if (frame.isNull())
        throw EJpegError(JERR_OUT_OF_MEMORY);
    if (!StageDecode(d, frame.bits(), frame.bytesPerLine(), cmyk))
        d.Throw();
    // Upright files return the pooled frame itself; turned ones return a new image, and the frame
    // is released when this function ends.
    if (d.orientation == 1)
        return frame;
    QImage upright = TurnUpright(frame, d.orientation);
    if (upright.isNull())
        throw EJpegError(JERR_OUT_OF_MEMORY);
    return upright;
}
} // namespace

QImage DecodeJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop) {
    // A file that ends early still gives a picture.
    return Decode(device, scale, stop, false);
}

QImage DecodeCompleteJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop) {
    // A file that ends early throws, with JpegEndsEarlyCode as the code.
    return Decode(device, scale, stop, true);
}

QByteArray EncodeJpeg(const QImage &image, int quality) {
    // Other formats are converted first, since the encoder reads 4 bytes per pixel in RGB32 order.
    const QImage rgb = image.format() == QImage::Format_RGB32
                           ? image
                           : image.convertToFormat(QImage::Format_RGB32);
    Compressor c;
    if (!StageEncode(c, rgb.constBits(), rgb.bytesPerLine(), rgb.width(), rgb.height(), quality))
        throw EJpegError(c.error.pub.msg_code);
    // The QByteArray copies the bytes before the Compressor frees its buffer.
    return QByteArray(reinterpret_cast<const char *>(c.output), qsizetype(c.outputSize));
}
