/*
 * Allocates pixel buffers. On Linux, requests of at least 4 MiB get an anonymous mapping aligned
 * to a 2 MiB boundary and advised to use huge pages; everything else comes from malloc.
 * PixelMemory records which path was taken, so FreePixelMemory unmaps or frees to match.
 * NewLargeImage wraps such a buffer in a QImage whose cleanup frees it.
 */
#include "imaging/ImageMemory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {
#ifdef Q_OS_LINUX
constexpr size_t LargePage = size_t(2) << 20;
// Below this the heap serves as well, and a large page would be mostly unused.
constexpr size_t MappedFrom = size_t(4) << 20;
#endif

// Cleanup for NewLargeImage: info is the heap-held PixelMemory, deleted after its pixels are
// freed.
void FreeImageMemory(void *info) {
    auto *memory = static_cast<PixelMemory *>(info);
    FreePixelMemory(*memory);
    delete memory;
}
} // namespace

PixelMemory AllocatePixelMemory(size_t size) {
    PixelMemory memory;
    memory.Size = size;
#ifdef Q_OS_LINUX
    // The upper bound keeps size plus one large page from wrapping around.
    if (size >= MappedFrom && size <= std::numeric_limits<size_t>::max() - LargePage) {
        // One large page more than asked, so that the pixels can start on a page boundary.
        const size_t length = size + LargePage;
        void *mapping =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            // Rounds up to the next 2 MiB boundary: a mapping at 0x7f0000101000 starts its pixels
            // at 0x7f0000200000. That is less than one page in, so the extra page still covers the
            // whole size.
            const auto start =
                (reinterpret_cast<uintptr_t>(mapping) + LargePage - 1) & ~uintptr_t(LargePage - 1);
            // Advice only: where the system has no large pages, ordinary ones serve.
            ::madvise(reinterpret_cast<void *>(start), size, MADV_HUGEPAGE);
            memory.Bits = reinterpret_cast<void *>(start);
            memory.Mapping = mapping;
            memory.MappingSize = length;
            return memory;
        }
    }
#endif
    // A failed malloc leaves Bits null, which callers take as no memory.
    memory.Bits = std::malloc(size);
    return memory;
}

void FreePixelMemory(const PixelMemory &memory) {
#ifdef Q_OS_LINUX
    // Mapped memory is unmapped from the mapping's start, not from the aligned Bits.
    if (memory.Mapping) {
        ::munmap(memory.Mapping, memory.MappingSize);
        return;
    }
#endif
    std::free(memory.Bits);
}

QImage NewLargeImage(QSize size, QImage::Format format) {
    if (size.width() <= 0 || size.height() <= 0)
        return QImage();
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) / 32) * 4;
    // The second test keeps height times row bytes inside a signed 64-bit value.
    if (bytesPerLine > std::numeric_limits<int>::max() ||
        qint64(size.height()) > std::numeric_limits<qint64>::max() / bytesPerLine)
        return QImage();
    auto *memory =
        new PixelMemory(AllocatePixelMemory(size_t(bytesPerLine) * size_t(size.height())));
    if (!memory->Bits) {
        delete memory;
        return QImage();
    }
    QImage image(static_cast<uchar *>(memory->Bits), size.width(), size.height(),
                 qsizetype(bytesPerLine), format, FreeImageMemory, memory);
    // A null image took no ownership, so the memory is freed here.
    if (image.isNull())
        FreeImageMemory(memory);
    return image;
}
