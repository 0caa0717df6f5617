// The state file as a disable or a new enable reads it: which temporary bitmap to delete.
#include "activation/ActivationFiles.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList lines =
        ParseLines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QString bitmap = RecordedBitmap(lines);
    // Only the line after "delete file" is ever taken, never a piece of another line.
    if (!bitmap.isEmpty() && (lines.size() < 3 || bitmap != lines[2]))
        std::abort();
    return 0;
}
