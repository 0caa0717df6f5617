#include "imaging/AreaScale.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace {
// Weights are fixed point with this many bits: sixteen thousand steps per pixel keep the
// result within one step of the exact mean.
constexpr int WeightBits = 14;
// The pass across keeps this many bits below the eight of a channel; a kept value still fits
// a signed 16-bit number.
constexpr int KeptBits = 7;

// How the pixels of one direction are gathered: output i is the weighted sum of Count[i]
// source pixels from First[i]; the weights of each output sum to 1 << WeightBits. They are
// also kept in pairs (the second weight of a last odd pixel is 0), two to a 32-bit word.
struct Gathering {
    std::vector<int> First, Count, Offset, PairOffset;
    std::vector<uint32_t> Weights, Pairs;
};

// Output i covers the source from i * from / to to (i + 1) * from / to; measured in units
// of 1 / to, pixel j covers j * to to (j + 1) * to, so every overlap is a whole number.
Gathering GatheringFor(int from, int to) {
    Gathering g;
    g.First.resize(size_t(to));
    g.Count.resize(size_t(to));
    g.Offset.resize(size_t(to));
    g.PairOffset.resize(size_t(to));
    const auto scaled = [from](int64_t covered) {
        return uint32_t((covered * (int64_t(1) << WeightBits) + from / 2) / from);
    };
    for (int i = 0; i < to; ++i) {
        const int64_t begin = int64_t(i) * from, end = int64_t(i + 1) * from;
        const int first = int(begin / to);
        const int last = int((end - 1) / to);
        g.First[size_t(i)] = first;
        g.Count[size_t(i)] = last - first + 1;
        g.Offset[size_t(i)] = int(g.Weights.size());
        g.PairOffset[size_t(i)] = int(g.Pairs.size());
        // Each weight is the step between rounded running totals, so that they sum to one
        // exactly, however many pixels share an output.
        uint32_t before = 0;
        for (int j = first; j <= last; ++j) {
            const uint32_t total = scaled(std::min(end, int64_t(j + 1) * to) - begin);
            g.Weights.push_back(total - before);
            before = total;
        }
        for (int k = 0; k < g.Count[size_t(i)]; k += 2) {
            const uint32_t *w = g.Weights.data() + g.Offset[size_t(i)] + k;
            g.Pairs.push_back(w[0] | (k + 1 < g.Count[size_t(i)] ? w[1] << 16 : 0));
        }
    }
    return g;
}

// One source row reduced across, four values a pixel (blue, green, red and one unused),
// KeptBits more than eight each.
void ReduceRow(const uchar *source, int sourceWidth, const Gathering &g, uint16_t *out) {
    const size_t width = g.First.size();
    constexpr int Shift = WeightBits - KeptBits;
#if defined(__SSE2__) || defined(_M_X64)
    // Two pixels at a time: their channels interleaved, multiplied by their two weights and
    // added pairwise in one instruction.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(1 << (Shift - 1));
    const auto *pixels = reinterpret_cast<const uint32_t *>(source);
    for (size_t x = 0; x < width; ++x) {
        const int first = g.First[x], count = g.Count[x];
        const uint32_t *pairs = g.Pairs.data() + g.PairOffset[x];
        __m128i sum = zero;
        for (int k = 0; k < count; k += 2) {
            const int second = std::min(first + k + 1, sourceWidth - 1); // weight 0 past the end
            const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixels[first + k])), zero);
            const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixels[second])), zero);
            const __m128i weights = _mm_set1_epi32(int(pairs[k / 2]));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights));
        }
        sum = _mm_srli_epi32(_mm_add_epi32(sum, half), Shift);
        // Values below 2^15: packing with signed saturation keeps them as they are.
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packs_epi32(sum, sum));
    }
#else
    (void)sourceWidth;
    constexpr uint32_t Half = uint32_t(1) << (Shift - 1);
    for (size_t x = 0; x < width; ++x) {
        // The channels by value, not by their bytes' order in memory.
        const uint32_t *p = reinterpret_cast<const uint32_t *>(source) + g.First[x];
        const uint32_t *w = g.Weights.data() + g.Offset[x];
        uint32_t sum[4] = {};
        for (int k = 0; k < g.Count[x]; ++k, ++p)
            for (int c = 0; c < 4; ++c)
                sum[c] += w[k] * ((*p >> (8 * c)) & 0xFF);
        for (int c = 0; c < 4; ++c)
            out[4 * x + size_t(c)] = uint16_t((sum[c] + Half) >> Shift);
    }
#endif
}
} // namespace

namespace {
// One output row from the reduced source rows it gathers, with their weights.
void GatherDown(const uint16_t *const *rows, const uint32_t *weights, int count, int width,
                uint32_t *out) {
    constexpr int Shift = WeightBits + KeptBits;
#if defined(__SSE2__) || defined(_M_X64)
    // Two rows at a time, as across; two pixels (eight values) a step. Rows hold an even
    // number of pixels, so the last step of an odd width reads padding.
    const __m128i half = _mm_set1_epi32(1 << (Shift - 1));
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (int x = 0; x < width; x += 2) {
        __m128i first = _mm_setzero_si128(), second = _mm_setzero_si128();
        for (int k = 0; k < count; k += 2) {
            const uint32_t pair = weights[k] | (k + 1 < count ? weights[k + 1] << 16 : 0);
            const __m128i w = _mm_set1_epi32(int(pair));
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + 4 * x));
            const __m128i b =
                k + 1 < count
                    ? _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k + 1] + 4 * x))
                    : _mm_setzero_si128();
            first = _mm_add_epi32(first, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
            second = _mm_add_epi32(second, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
        }
        first = _mm_srli_epi32(_mm_add_epi32(first, half), Shift);
        second = _mm_srli_epi32(_mm_add_epi32(second, half), Shift);
        const __m128i words = _mm_packs_epi32(first, second);
        const __m128i pixels = _mm_or_si128(_mm_packus_epi16(words, words), opaque);
        if (x + 1 < width)
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + x), pixels);
        else
            out[x] = uint32_t(_mm_cvtsi128_si32(pixels));
    }
#else
    constexpr uint32_t Half = uint32_t(1) << (Shift - 1);
    for (int x = 0; x < width; ++x) {
        uint32_t sum[3] = {};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < 3; ++c)
                sum[c] += weights[k] * rows[k][4 * x + c];
        out[x] = 0xFF000000u | ((sum[2] + Half) >> Shift) << 16 | ((sum[1] + Half) >> Shift) << 8 |
                 ((sum[0] + Half) >> Shift);
    }
#endif
}
} // namespace

namespace {
// Output rows [from, to) of a reduction into the canvas's pixels (`canvasBits`, rows
// `canvasStride` bytes apart); each call keeps its own reduced source rows.
void DrawRows(const QImage &source, uchar *canvasBits, qsizetype canvasStride, const QRect &target,
              const Gathering &across, const Gathering &down, int from, int to) {
    // Four values a pixel, and an even number of pixels.
    const size_t values = (size_t(target.width() + 1) & ~size_t(1)) * 4;
    // Reduced source rows, kept while an output row still needs them: a source row serves
    // at most the output rows its height spans, so a ring of the most any output gathers
    // (and one more) holds every row in use.
    const int ringSize = *std::max_element(down.Count.begin(), down.Count.end()) + 1;
    std::vector<uint16_t> ring(values * size_t(ringSize));
    std::vector<int> ringRow(size_t(ringSize), -1);
    std::vector<const uint16_t *> rows(static_cast<size_t>(ringSize));
    const uchar *bits = source.constBits();
    const qsizetype stride = source.bytesPerLine();
    for (int y = from; y < to; ++y) {
        const int count = down.Count[size_t(y)];
        for (int k = 0; k < count; ++k) {
            const int row = down.First[size_t(y)] + k;
            const size_t slot = size_t(row % ringSize);
            uint16_t *reduced = ring.data() + slot * values;
            if (ringRow[slot] != row) {
                ReduceRow(bits + qsizetype(row) * stride, source.width(), across, reduced);
                ringRow[slot] = row;
            }
            rows[size_t(k)] = reduced;
        }
        GatherDown(
            rows.data(), down.Weights.data() + down.Offset[size_t(y)], count, target.width(),
            reinterpret_cast<uint32_t *>(canvasBits + qsizetype(target.top() + y) * canvasStride) +
                target.left());
    }
}
} // namespace

bool DrawAreaScaled(const QImage &source, QImage &canvas, const QRect &target) {
    if (source.format() != QImage::Format_RGB32 || canvas.format() != QImage::Format_RGB32 ||
        target.isEmpty() || target.width() > source.width() || target.height() > source.height() ||
        !canvas.rect().contains(target))
        return false;
    const Gathering across = GatheringFor(source.width(), target.width());
    const Gathering down = GatheringFor(source.height(), target.height());
    // A screen-sized reduction is shared with a second core where there is one: the upper
    // half of the rows here, the lower half beside it.
    const bool shared = qint64(source.width()) * source.height() >= qint64(1) << 21 &&
                        target.height() >= 2 && std::thread::hardware_concurrency() > 1;
    // The canvas is made its own once, here: its rows are then written from both threads
    // without either asking the image for them.
    uchar *const bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    std::thread lower;
    if (shared) {
        try {
            lower = std::thread([&, bits, stride] {
                DrawRows(source, bits, stride, target, across, down, target.height() / 2,
                         target.height());
            });
        } catch (const std::system_error &) {
            // No thread to be had: this one draws every row.
        }
    }
    DrawRows(source, bits, stride, target, across, down, 0,
             lower.joinable() ? target.height() / 2 : target.height());
    if (lower.joinable())
        lower.join();
    return true;
}
