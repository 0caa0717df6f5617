#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>

// Memory for large pictures. A picture of many megabytes is given memory mapped in large
// pages where the system offers them, so that first touching it costs a few hundred page
// faults instead of tens of thousands: on a virtual machine those faults can cost more than
// decoding the picture. Small pictures come from the ordinary heap.
struct PixelMemory {
    void *Bits = nullptr; // null when the memory could not be had
    size_t Size = 0;
    void *Mapping = nullptr; // what was mapped for it, or null when it came from the heap
    size_t MappingSize = 0;
};
PixelMemory AllocatePixelMemory(size_t size);
void FreePixelMemory(const PixelMemory &memory);

// An image of uninitialised pixels in such memory; null when the memory cannot be had.
QImage NewLargeImage(QSize size, QImage::Format format);
