#include "imaging/AreaScale.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
// Weights are fixed point with this many bits: sixteen thousand steps per pixel keep the
// result within one step of the exact mean.
constexpr int WeightBits = 14;
// The horizontal pass keeps this many bits below the eight of a channel.
constexpr int KeptBits = 8;

// How the pixels of one direction are gathered: output i is the weighted sum of Count[i]
// source pixels from First[i]; the weights of each output sum to 1 << WeightBits.
struct Gathering {
    std::vector<int> First, Count, Offset;
    std::vector<uint32_t> Weights;
};

// Output i covers the source from i * from / to to (i + 1) * from / to; measured in units
// of 1 / to, pixel j covers j * to to (j + 1) * to, so every overlap is a whole number.
Gathering GatheringFor(int from, int to) {
    Gathering g;
    g.First.resize(size_t(to));
    g.Count.resize(size_t(to));
    g.Offset.resize(size_t(to));
    for (int i = 0; i < to; ++i) {
        const int64_t begin = int64_t(i) * from, end = int64_t(i + 1) * from;
        const int first = int(begin / to);
        const int last = int((end - 1) / to);
        g.First[size_t(i)] = first;
        g.Count[size_t(i)] = last - first + 1;
        g.Offset[size_t(i)] = int(g.Weights.size());
        // Each weight is the step between rounded running totals, so that they sum to one
        // exactly, however many pixels share an output.
        const auto scaled = [from](int64_t covered) {
            return uint32_t((covered * (int64_t(1) << WeightBits) + from / 2) / from);
        };
        uint32_t before = 0;
        for (int j = first; j <= last; ++j) {
            const uint32_t total = scaled(std::min(end, int64_t(j + 1) * to) - begin);
            g.Weights.push_back(total - before);
            before = total;
        }
    }
    return g;
}

// One source row reduced across: three channels a pixel, KeptBits more than eight each.
void ReduceRow(const uchar *source, const Gathering &g, uint16_t *out) {
    const size_t width = g.First.size();
    for (size_t x = 0; x < width; ++x) {
        const uchar *p = source + size_t(g.First[x]) * 4;
        const uint32_t *w = g.Weights.data() + g.Offset[x];
        uint32_t b = 0, gr = 0, r = 0;
        for (int k = 0; k < g.Count[x]; ++k, p += 4) {
            b += w[k] * p[0];
            gr += w[k] * p[1];
            r += w[k] * p[2];
        }
        constexpr int Shift = WeightBits - KeptBits;
        constexpr uint32_t Half = uint32_t(1) << (Shift - 1);
        out[3 * x] = uint16_t((b + Half) >> Shift);
        out[3 * x + 1] = uint16_t((gr + Half) >> Shift);
        out[3 * x + 2] = uint16_t((r + Half) >> Shift);
    }
}
} // namespace

bool DrawAreaScaled(const QImage &source, QImage &canvas, const QRect &target) {
    if (source.format() != QImage::Format_RGB32 || canvas.format() != QImage::Format_RGB32 ||
        target.isEmpty() ||
        target.width() > source.width() || target.height() > source.height() ||
        !canvas.rect().contains(target))
        return false;
    const Gathering across = GatheringFor(source.width(), target.width());
    const Gathering down = GatheringFor(source.height(), target.height());
    const size_t values = size_t(target.width()) * 3;

    // Reduced source rows, kept while an output row still needs them: a source row serves
    // at most the output rows its height spans, so a ring of the most any output gathers
    // (and one more) holds every row in use.
    const int ringSize = *std::max_element(down.Count.begin(), down.Count.end()) + 1;
    std::vector<uint16_t> ring(values * size_t(ringSize));
    std::vector<int> ringRow(size_t(ringSize), -1);
    std::vector<uint32_t> sum(values);
    const uchar *bits = source.constBits();
    const qsizetype stride = source.bytesPerLine();
    for (int y = 0; y < target.height(); ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        const uint32_t *w = down.Weights.data() + down.Offset[size_t(y)];
        for (int k = 0; k < down.Count[size_t(y)]; ++k) {
            const int row = down.First[size_t(y)] + k;
            const size_t slot = size_t(row % ringSize);
            uint16_t *reduced = ring.data() + slot * values;
            if (ringRow[slot] != row) {
                ReduceRow(bits + qsizetype(row) * stride, across, reduced);
                ringRow[slot] = row;
            }
            const uint32_t weight = w[k];
            for (size_t i = 0; i < values; ++i)
                sum[i] += weight * reduced[i];
        }
        constexpr int Shift = WeightBits + KeptBits;
        constexpr uint32_t Half = uint32_t(1) << (Shift - 1);
        auto *out = reinterpret_cast<uint32_t *>(canvas.scanLine(target.top() + y)) + target.left();
        for (int x = 0; x < target.width(); ++x) {
            const uint32_t b = (sum[3 * size_t(x)] + Half) >> Shift;
            const uint32_t g = (sum[3 * size_t(x) + 1] + Half) >> Shift;
            const uint32_t r = (sum[3 * size_t(x) + 2] + Half) >> Shift;
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return true;
}
