#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <atomic>

class QIODevice;

// JPEG through libjpeg. Every failure throws EJpegError with libjpeg's message number;
// libjpeg's warnings (a truncated scan, corrupt data) are not failures.

// The header's dimensions; reads only as far as the frame header.
QSize ReadJpegHeader(QIODevice &device);

// libjpeg scales by n/8. The smallest n whose output is still at least `target` in
// both directions, or 8 when even the full size is smaller than the target.
int ChooseJpegScale(QSize full, QSize target);
QSize JpegScaledSize(QSize full, int scale);

// Decodes the whole device from its start at n/8 of the full size, as Format_RGB32.
// Setting `stop` from another thread ends the decode within a few rows with
// EJpegError(JpegStoppedCode()).
QImage DecodeJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop = nullptr);

// Baseline (not progressive) YCbCr JPEG of the given quality.
QByteArray EncodeJpeg(const QImage &image, int quality);

// libjpeg message numbers we raise ourselves.
int JpegTooManyScansCode(); // a progressive file beyond the scan limit
int JpegTooBigCode();       // more pixels than the program's limit
int JpegStoppedCode();      // a decode stopped from another thread

// An image whose buffer comes from a small pool of recently freed frames, so that
// decoding picture after picture does not pay for fresh pages every time. Null when
// the memory cannot be had.
QImage ReusableFrame(QSize size, QImage::Format format);
// Frees the frames the pool keeps for the next decode: for a program that decodes one
// picture and must give its memory back before going on.
void ReleaseIdleFrames();
