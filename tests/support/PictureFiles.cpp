/*
 * Writes and reads test pictures: PNGs of any bit depth and colour type built row by row through
 * libpng, gradient patterns saved as PNG, WebP, HEIF or AVIF, and Netpbm files parsed back into
 * plain sample lists for comparison. Every random choice comes from an mt19937 seeded by the
 * caller, so the same seed gives the same bytes. WriteEveryKind combines the writers into one
 * picture per available format, and RunTool and HaveTool run outside encoders found on the path.
 */
#include "support/PictureFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <png.h>
#include <webp/encode.h>
#include <zlib.h>
#ifdef PICTORA_TEST_HEIF
#include <libheif/heif.h>
#endif

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
// Samples per pixel by PNG colour type: grey (0) and palette (3) have one, grey with alpha (4)
// two, RGB (2) three, and anything else, such as RGBA (6), four.
int ChannelsOf(int colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}
} // namespace

// Draws the palette and its alphas, then the transparent key, then every sample, in that order
// from one seeded generator; moving a draw changes every later value for a given seed. For colour
// type 2 at depth 8, maxValue is 255 and each row holds width * 3 bytes.
void WritePng(const QString &path, QSize size, const PngLayout &layout, unsigned seed) {
    std::mt19937 random(seed);
    const int channels = ChannelsOf(layout.ColourType);
    const int maxValue = (1 << layout.Depth) - 1;
    const int width = size.width(), height = size.height();
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        throw std::runtime_error("cannot create the PNG");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so the structures and the file are released
    // before the exception leaves.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("libpng failed");
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), layout.Depth,
                 layout.ColourType, layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A palette has one entry per index the depth can name, capped at 256: depth 2 gives 4
    // entries, depth 8 gives 256.
    const int paletteSize = layout.ColourType == 3 ? std::min(256, 1 << layout.Depth) : 0;
    std::vector<png_color> palette(static_cast<size_t>(paletteSize));
    std::vector<png_byte> alphas(static_cast<size_t>(paletteSize));
    for (int i = 0; i < paletteSize; ++i) {
        palette[size_t(i)] = {png_byte(random()), png_byte(random()), png_byte(random())};
        alphas[size_t(i)] = png_byte(random());
    }
    if (paletteSize)
        png_set_PLTE(png, info, palette.data(), paletteSize);
    // Samples that the tRNS chunk makes transparent: the first of each channel drawn.
    std::vector<int> first(static_cast<size_t>(channels));
    for (int &value : first)
        value = int(random() % unsigned(maxValue + 1));
    if (layout.Transparency) {
        if (layout.ColourType == 3) {
            // Only the first paletteSize / 2 + 1 entries get an alpha, 3 of a 4-entry palette;
            // under the PNG standard the later indices stay opaque.
            png_set_tRNS(png, info, alphas.data(), paletteSize / 2 + 1, nullptr);
        } else {
            png_color_16 colour{};
            colour.gray = png_uint_16(first[0]);
            if (channels >= 3) {
                colour.red = png_uint_16(first[0]);
                colour.green = png_uint_16(first[1]);
                colour.blue = png_uint_16(first[2]);
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
    }
    png_write_info(png, info);
    if (layout.Depth == 16)
        png_set_swap(png); // rows below are in host order
    // For depths below 8, png_set_packing has libpng pack several of these one-per-byte samples
    // into each byte, e.g. eight 1-bit samples per byte.
    if (layout.Depth < 8)
        png_set_packing(png);
    // One sample per byte (or 16-bit word) in the rows handed to libpng.
    const int sampleBytes = layout.Depth == 16 ? 2 : 1;
    // Palette samples are indices, so they stay below paletteSize; other samples go up to
    // maxValue.
    const int top = paletteSize ? paletteSize - 1 : maxValue;
    // Every row vector is sized before its pointer is taken and the outer vector never grows, so
    // the pointers handed to png_write_image stay valid.
    std::vector<std::vector<png_byte>> rows(static_cast<size_t>(height));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) {
        std::vector<png_byte> &row = rows[size_t(y)];
        row.resize(size_t(width) * size_t(channels) * size_t(sampleBytes));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Every fifth diagonal uses the key colour, so the tRNS colour really occurs in
                // the image; palette pictures instead get random indices throughout.
                const bool keyed = (x + y) % 5 == 0 && layout.ColourType != 3;
                const int value = keyed ? first[size_t(c)] : int(random() % unsigned(top + 1));
                const size_t at = (size_t(x) * size_t(channels) + size_t(c)) * size_t(sampleBytes);
                if (sampleBytes == 2) {
                    const png_uint_16 word = png_uint_16(value);
                    std::memcpy(&row[at], &word, 2);
                } else {
                    row[at] = png_byte(value);
                }
            }
        pointers.push_back(row.data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Red rises across the width and green down the height, each from 0 to 255 plus up to 31 of noise,
// wrapped to 8 bits; on a 256-wide image x = 128 gives red 128 + noise. max(1, …) keeps a
// one-pixel side from dividing by zero. Alpha, when asked for, cycles with position and seed.
QImage TestPattern(QSize size, bool alpha, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Smooth gradients with noise: lossy coders keep them recognisable.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random() % 32);
            const int r = (x * 255 / std::max(1, size.width() - 1) + noise) & 255;
            const int g = (y * 255 / std::max(1, size.height() - 1) + noise) & 255;
            const int b = ((x + y) * 4 + noise) & 255;
            const int a = alpha ? int((x * 37 + y * 11 + seed) & 255) : 255;
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    return image;
}

void WriteRgbPng(const QString &path, const QImage &image) {
    const QImage rgb = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888
                                                                     : QImage::Format_RGB888);
    if (!rgb.save(path, "PNG"))
        throw std::runtime_error("cannot write the PNG");
}

void WriteWebP(const QString &path, const QImage &image, bool lossless, int quality) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    uint8_t *output = nullptr;
    size_t size = 0;
    // Pictures with alpha, and lossless ones, go through the RGBA encoders; only lossy opaque ones
    // drop to RGB.
    if (image.hasAlphaChannel() || lossless) {
        size = lossless ? WebPEncodeLosslessRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                                 int(rgba.bytesPerLine()), &output)
                        : WebPEncodeRGBA(rgba.constBits(), rgba.width(), rgba.height(),
                                         int(rgba.bytesPerLine()), float(quality), &output);
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        size = WebPEncodeRGB(rgb.constBits(), rgb.width(), rgb.height(), int(rgb.bytesPerLine()),
                             float(quality), &output);
    }
    if (!size)
        throw std::runtime_error("libwebp could not encode");
    QFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char *>(output), qint64(size)) == qint64(size);
    // Freed before the check, so the buffer is released whether or not the write succeeded.
    WebPFree(output);
    if (!written)
        throw std::runtime_error("cannot write the WebP");
}

// Each step runs only if the one before returned heif_error_Ok, and the encoder and image are
// released only when they were made. Without PICTORA_TEST_HEIF it returns false, and callers skip
// the format.
bool WriteHeif(const QString &path, const QImage &stored, bool avif, int orientation, bool exif) {
#ifdef PICTORA_TEST_HEIF
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    bool written = false;
    if (heif_context_get_encoder_for_format(
            context, avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder)
                .code == heif_error_Ok &&
        heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB,
                          heif_chroma_interleaved_RGB, &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, stored.width(), stored.height(), 8)
                .code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
        // Rows are copied one at a time because the plane's stride may exceed width * 3.
        for (int y = 0; y < rgb.height(); ++y)
            std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        heif_encoder_set_lossless(encoder, 1);
        heif_encoding_options *options = heif_encoding_options_alloc();
        options->image_orientation = heif_orientation(orientation);
        heif_image_handle *handle = nullptr;
        if (heif_context_encode_image(context, image, encoder, options, &handle).code ==
            heif_error_Ok) {
            // The orientation is appended as one byte after this fixed 22-byte head, followed by
            // seven zero bytes. The block is added only when exif is set, while the orientation
            // option is set either way.
            QByteArray block("\0\0\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 22);
            block += char(orientation);
            block += QByteArray(7, '\0');
            if (exif)
                heif_context_add_exif_metadata(context, handle, block.constData(),
                                               int(block.size()));
            written =
                heif_context_write_to_file(context, QFile::encodeName(path).constData()).code ==
                heif_error_Ok;
            heif_image_handle_release(handle);
        }
        heif_encoding_options_free(options);
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return written;
#else
    (void)path, (void)stored, (void)avif, (void)orientation, (void)exif;
    return false;
#endif
}

// zlib crc32 starting from 0 over the chunk type and data, which is what a PNG chunk CRC covers.
quint32 PngCrc(const QByteArray &typeAndData) {
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()),
                         uInt(typeAndData.size())));
}

// Standard output is discarded and errors pass through to the test's own. Returns true only if the
// tool finishes within 120 seconds with a normal exit and code 0; a tool that fails to start also
// gives false.
bool RunTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool HaveTool(const QString &program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

namespace {
// The next blank-separated token of a Netpbm header, past comments.
QByteArray Token(const QByteArray &bytes, qsizetype &at) {
    // Skips blanks and whole '#' comment lines, repeating until neither is next; at end of input
    // it returns an empty token. For P5, a comment line, then 3 2 and 255, the tokens are P5, 3, 2
    // and 255.
    for (;;) {
        while (at < bytes.size() && isspace(uchar(bytes[at])))
            ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            continue;
        }
        break;
    }
    const qsizetype start = at;
    while (at < bytes.size() && !isspace(uchar(bytes[at])))
        ++at;
    return bytes.mid(start, at - start);
}
} // namespace

Netpbm ReadNetpbm(const QByteArray &bytes) {
    Netpbm picture;
    qsizetype at = 0;
    const QByteArray magic = Token(bytes, at);
    int width = 0, height = 0;
    // P7 headers are key-value pairs ending at ENDHDR. The TUPLTYPE value is a word, so it is
    // skipped rather than read as a number, and an empty key ends the loop at end of input.
    if (magic == "P7") {
        for (QByteArray key = Token(bytes, at); !key.isEmpty() && key != "ENDHDR";
             key = Token(bytes, at)) {
            if (key == "TUPLTYPE") {
                Token(bytes, at);
                continue;
            }
            const int value = Token(bytes, at).toInt();
            if (key == "WIDTH")
                width = value;
            else if (key == "HEIGHT")
                height = value;
            else if (key == "DEPTH")
                picture.Channels = value;
            else if (key == "MAXVAL")
                picture.MaxValue = value;
        }
    } else if (magic == "P4" || magic == "P5" || magic == "P6") {
        width = Token(bytes, at).toInt();
        height = Token(bytes, at).toInt();
        picture.MaxValue = magic == "P4" ? 1 : Token(bytes, at).toInt();
        picture.Channels = magic == "P6" ? 3 : 1;
    } else {
        // Any other magic yields an empty Netpbm, as does data that ends before all samples.
        return {};
    }
    ++at; // the one blank after the header
    picture.Size = QSize(width, height);
    const size_t count = size_t(width) * size_t(height) * size_t(picture.Channels);
    picture.Samples.reserve(count);
    if (magic == "P4") {
        // P4 rows are padded to whole bytes, so width 10 takes 2 bytes per row. A set bit is black
        // and becomes sample 0, and a clear bit becomes 1.
        const qsizetype rowBytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const qsizetype byte = at + y * rowBytes + x / 8;
                if (byte >= bytes.size())
                    return {};
                picture.Samples.push_back((uchar(bytes[byte]) >> (7 - x % 8)) & 1 ? 0 : 1);
            }
        return picture;
    }
    // Maxima above 255 use two bytes per sample, most significant first. A 3×2 P6 at maxval 255
    // needs 18 bytes after the header.
    const int sampleBytes = picture.MaxValue > 255 ? 2 : 1;
    if (bytes.size() - at < qsizetype(count) * sampleBytes)
        return {};
    for (size_t i = 0; i < count; ++i) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at) + i * sampleBytes;
        picture.Samples.push_back(sampleBytes == 2 ? (p[0] << 8) | p[1] : p[0]);
    }
    return picture;
}

Netpbm ReadNetpbmFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ReadNetpbm(file.readAll());
}

std::vector<KindFile> WriteEveryKind(const QString &folder, const QImage &image) {
    // Converted to RGB32 so that no file carries alpha. Formats whose writer reports failure are
    // left out; the PNG and WebP writers throw instead, so they are listed unconditionally.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<KindFile> files;
    const auto add = [&](const QString &kind, const QString &name, bool written) {
        if (written)
            files.push_back({kind, folder + "/" + name});
    };
    add("BMP", "a.bmp", rgb.save(folder + "/a.bmp", "BMP"));
    add("JPEG", "b.jpg", rgb.save(folder + "/b.jpg", "JPEG", 95));
    WriteRgbPng(folder + "/c.png", rgb);
    add("PNG", "c.png", true);
    WriteWebP(folder + "/d.webp", rgb, true);
    add("WebP", "d.webp", true);
    add("HEIF", "e.heic", WriteHeif(folder + "/e.heic", rgb, false, 1, false));
    add("AVIF", "f.avif", WriteHeif(folder + "/f.avif", rgb, true, 1, false));
    // cjxl converts the PNG written above, so c.png must be written first; it runs only when found
    // on the path.
    add("JPEG XL", "g.jxl",
        HaveTool("cjxl") && RunTool("cjxl", {folder + "/c.png", folder + "/g.jxl", "-d", "0"}));
    return files;
}
