#include "imaging/JpegCodec.h"
#include "imaging/JpegLibrary.h"

#include "imaging/Pictures.h"
#include "platform/Errors.h"

#include <QIODevice>

#include <algorithm>
#include <atomic>

// Decoding JPEG: the header (with the EXIF orientation), DCT scaling, the pixels upright.

namespace {
using jpeg::ErrorManager;

// libjpeg-turbo's own fuzzers stop progressive files here: beyond it a small file can
// keep the decoder busy for many seconds.
constexpr int MaxScans = 100;

void Fail(j_common_ptr cinfo, int code) {
    cinfo->err->msg_code = code;
    (*cinfo->err->error_exit)(cinfo);
}

// The progress monitor also lets another thread stop a decode that is no longer wanted.
struct ProgressMonitor {
    jpeg_progress_mgr pub;
    const std::atomic<bool> *stop;
};

void OnProgress(j_common_ptr cinfo) {
    auto *info = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (info->input_scan_number > MaxScans)
        Fail(cinfo, JERR_BAD_PROGRESSION);
    const auto *monitor = reinterpret_cast<const ProgressMonitor *>(cinfo->progress);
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
    reinterpret_cast<DeviceSource *>(cinfo->src)->startOfFile = true;
}

boolean FillInput(j_decompress_ptr cinfo) {
    auto *src = reinterpret_cast<DeviceSource *>(cinfo->src);
    qint64 got = src->device->read(reinterpret_cast<char *>(src->buffer), qint64(src->bufferSize));
    if (got <= 0) {
        if (src->startOfFile)
            Fail(reinterpret_cast<j_common_ptr>(cinfo), JERR_INPUT_EMPTY);
        // A truncated file: warn and end it, as libjpeg's own file source does.
        WARNMS(cinfo, JWRN_JPEG_EOF);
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
    if (count <= 0)
        return;
    auto *source = reinterpret_cast<DeviceSource *>(cinfo->src);
    jpeg_source_mgr *src = cinfo->src;
    if (count > long(src->bytes_in_buffer) && !source->device->isSequential()) {
        // Large markers (EXIF thumbnails, colour profiles) are passed over, not read.
        const qint64 rest = count - long(src->bytes_in_buffer);
        src->bytes_in_buffer = 0;
        // A marker that claims more than the file holds ends the data here.
        const qint64 target = qMin(source->device->pos() + rest, source->device->size());
        if (source->device->seek(target))
            return;
        count = rest;
    }
    while (count > long(src->bytes_in_buffer)) {
        count -= long(src->bytes_in_buffer);
        FillInput(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager error{};
    DeviceSource source{};
    ProgressMonitor progress{};
    int orientation = 1; // EXIF orientation of the stored pixels

    Decompressor(QIODevice &device, size_t bufferSize, const std::atomic<bool> *stop = nullptr) {
        info.err = jpeg::InstallErrorManager(error);
        source.device = &device;
        source.bufferSize = bufferSize;
        progress.pub.progress_monitor = OnProgress;
        progress.stop = stop;
    }
    ~Decompressor() { jpeg_destroy_decompress(&info); } // safe on a never-created struct
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    [[noreturn]] void Throw() const { throw EJpegError(error.pub.msg_code); }
};

bool StageReadHeader(Decompressor &d) {
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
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
    jpeg_read_header(&d.info, TRUE);
    if (qint64(d.info.image_width) * d.info.image_height > MaxPicturePixels)
        Fail(reinterpret_cast<j_common_ptr>(&d.info), JERR_IMAGE_TOO_BIG);
    return true;
}

void ReadHeaderOrThrow(Decompressor &d) {
    if (!d.source.device->isOpen() || !d.source.device->seek(0))
        throw EJpegError(JERR_FILE_READ);
    if (!StageReadHeader(d))
        d.Throw();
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
    d.info.scale_num = unsigned(scale);
    d.info.scale_denom = 8;
    d.info.out_color_space = cmyk ? JCS_CMYK : jpeg::Rgb32Space;
    jpeg_calc_output_dimensions(&d.info);
    return true;
}

// libjpeg hands CMYK out as it is stored; Adobe's files store it inverted.
void CmykRowToRgb32(uchar *row, JDIMENSION width, bool inverted) {
    auto *out = reinterpret_cast<QRgb *>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const int c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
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
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = d.info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, d.info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + i) * bytesPerLine;
        const JDIMENSION done = jpeg_read_scanlines(&d.info, rows, count);
        if (cmyk)
            for (JDIMENSION i = 0; i < done; ++i)
                CmykRowToRgb32(rows[i], d.info.output_width, inverted);
    }
    // The rest of the stream (trailing markers) does not change the picture: no
    // jpeg_finish_decompress, whose complaints would only spoil a complete image.
    return true;
}

QImage Decode(QIODevice &device, int scale, const std::atomic<bool> *stop, bool completeOnly) {
    Decompressor d(device, 256 * 1024, stop);
    d.error.completeOnly = completeOnly;
    ReadHeaderOrThrow(d);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (!StageSetScale(d, std::clamp(scale, 1, 8), cmyk))
        d.Throw();
    QImage frame = ReusableFrame(QSize(int(d.info.output_width), int(d.info.output_height)),
                                 QImage::Format_RGB32);
    if (frame.isNull())
        throw EJpegError(JERR_OUT_OF_MEMORY);
    if (!StageDecode(d, frame.bits(), frame.bytesPerLine(), cmyk))
        d.Throw();
    if (d.orientation == 1)
        return frame;
    QImage upright = TurnUpright(frame, d.orientation);
    if (upright.isNull())
        throw EJpegError(JERR_OUT_OF_MEMORY);
    return upright;
}
} // namespace

int JpegTooManyScansCode() {
    return JERR_BAD_PROGRESSION;
}
int JpegTooBigCode() {
    return JERR_IMAGE_TOO_BIG;
}
int JpegStoppedCode() {
    return JMSG_LASTMSGCODE;
}

int JpegEndsEarlyCode() {
    return JWRN_JPEG_EOF;
}

QSize ReadJpegHeader(QIODevice &device) {
    Decompressor d(device, 4096);
    ReadHeaderOrThrow(d);
    return UprightSize(QSize(int(d.info.image_width), int(d.info.image_height)), d.orientation);
}

QSize JpegScaledSize(QSize full, int scale) {
    // libjpeg rounds scaled dimensions up.
    return QSize(int((qint64(full.width()) * scale + 7) / 8),
                 int((qint64(full.height()) * scale + 7) / 8));
}

int ChooseJpegScale(QSize full, QSize target) {
    for (int scale = 1; scale < 8; ++scale) {
        const QSize scaled = JpegScaledSize(full, scale);
        if (scaled.width() >= target.width() && scaled.height() >= target.height())
            return scale;
    }
    return 8;
}

QImage DecodeJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop) {
    return Decode(device, scale, stop, false);
}

QImage DecodeCompleteJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop) {
    return Decode(device, scale, stop, true);
}
