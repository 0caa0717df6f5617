/*
 * Keeps up to two recently released pixel buffers so the next frame of a similar size reuses
 * memory instead of allocating anew. ReusableFrame takes a block from the pool or allocates one,
 * and wraps it in a QImage whose cleanup hands the block back through Give. Give evicts the oldest
 * blocks that go over the limits, and ReleaseIdleFrames frees them all. One mutex guards the idle
 * list and its byte total.
 */
#include "imaging/ImageMemory.h"
#include "imaging/JpegCodec.h"

#include <limits>
#include <mutex>
#include <vector>

// The pool of recently freed frames that decoded pictures are given.

namespace {
// Recently released frame buffers, kept for the next decode of a similar size.
struct FrameBlock {
    PixelMemory memory;
    size_t capacity;
};

class FramePool {
public:
    // Picks the smallest idle block that holds need and is at most twice its size: for 30 MB, a 64
    // MB block is passed over and a 32 MB one taken.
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

    // Example: with 300 MB and 200 MB idle, giving a 100 MB block makes three blocks, so the 300
    // MB block, the oldest, is freed.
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

void ReleaseIdleFrames() {
    Pool().Clear();
}

QImage ReusableFrame(QSize size, QImage::Format format) {
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 32 bits: 3 pixels of 24 bits need 12 bytes per line, not 9.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    if (bytesPerLine > std::numeric_limits<int>::max())
        return QImage();
    const size_t need = size_t(bytesPerLine) * size_t(size.height());
    FrameBlock *block = Pool().Take(need);
    if (!block) {
        const PixelMemory memory = AllocatePixelMemory(need);
        if (!memory.Bits)
            return QImage();
        // The block keeps the capacity it was first allocated with, so a reused block may be
        // larger than this frame needs.
        block = new FrameBlock{memory, need};
    }
    QImage image(static_cast<uchar *>(block->memory.Bits), size.width(), size.height(),
                 qsizetype(bytesPerLine), format, ReleaseFrame, block);
    // A null image takes no ownership, so the block goes back to the pool here.
    if (image.isNull())
        ReleaseFrame(block);
    return image;
}
