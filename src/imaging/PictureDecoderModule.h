#pragma once

#include "imaging/PictureCodec.h"

#include <QStringList>

#include <memory>

// The decoder of a kind that lives in the decoders' plug-in (HEIF, AVIF, JPEG XL). It
// loads the plug-in on its first use, from beside the program (a build) or from the
// installed module folder. Where the plug-in is missing or was built for another version,
// every picture of the kind is refused with an EPictureError naming the file and saying
// why; nothing of the plug-in is run.
const PictureCodec &PluginCodec(PictureKind kind);

// The same, loading from the first of `candidates` that exists (tests).
std::unique_ptr<PictureCodec> PluginCodecFrom(PictureKind kind, QStringList candidates);
