#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <atomic>

class QIODevice;

// JPEG through libjpeg. Every failure throws EJpegError with libjpeg's message number;
// libjpeg's warnings (a truncated scan, corrupt data) are not failures, except where a
// complete picture is asked for.
//
// Pictures are read upright: a file whose EXIF orientation says its pixels are stored
// turned or mirrored (a phone portrait) gives the dimensions and pixels of the picture
// as it is meant to be seen, everywhere.

// The upright dimensions; reads only as far as the frame header (the EXIF block comes
// before it).
QSize ReadJpegHeader(QIODevice &device);

// The orientation (1 to 8) an APP1 block ("Exif\0\0" and a TIFF structure) gives its
// picture; 1 when it gives none or cannot be read.
int ExifOrientation(QByteArrayView exif);
QSize UprightSize(QSize stored, int orientation);
// The stored pixels turned and mirrored as the orientation says.
QImage TurnUpright(const QImage &stored, int orientation);

// libjpeg scales by n/8, each direction by itself, so these work on upright sizes too.
// The smallest n whose output is still at least `target` in
// both directions, or 8 when even the full size is smaller than the target.
int ChooseJpegScale(QSize full, QSize target);
QSize JpegScaledSize(QSize full, int scale);

// Decodes the whole device from its start at n/8 of the full size, as Format_RGB32,
// upright.
// Setting `stop` from another thread ends the decode within a few rows with
// EJpegError(JpegStoppedCode()).
QImage DecodeJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop = nullptr);

// The same, but a file whose data ends early fails with EJpegError(JpegEndsEarlyCode())
// instead of showing grey where the data is missing.
QImage DecodeCompleteJpeg(QIODevice &device, int scale, const std::atomic<bool> *stop = nullptr);

// Baseline (not progressive) YCbCr JPEG of the given quality.
QByteArray EncodeJpeg(const QImage &image, int quality);

// libjpeg message numbers we raise ourselves.
int JpegTooManyScansCode(); // a progressive file beyond the scan limit
int JpegTooBigCode();       // more pixels than the program's limit
int JpegStoppedCode();      // a decode stopped from another thread
int JpegEndsEarlyCode();    // the data ends before the picture does (DecodeCompleteJpeg)

// An image whose buffer comes from a small pool of recently freed frames, so that
// decoding picture after picture does not pay for fresh pages every time. Null when
// the memory cannot be had.
QImage ReusableFrame(QSize size, QImage::Format format);
// Frees the frames the pool keeps for the next decode: for a program that decodes one
// picture and must give its memory back before going on.
void ReleaseIdleFrames();
