// The list-file reader, in both path styles, and the writer on what it read: a list that
// was read must write back to lines that read as the same pictures.
#include "list/ListFile.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstdlib>

namespace {
void Check(const QByteArray &bytes, PathStyle style) {
    const QStringList lines = ParseLines(bytes);
    std::vector<PictureEntry> entries;
    try {
        entries = ParseListLines(lines, style);
    } catch (const PlatformError &) {
        return;
    }
    if (entries.size() != size_t(lines.size()))
        std::abort();
    const std::vector<PictureEntry> again =
        ParseListLines(ParseLines(FormatLines(FormatListLines(entries))), style);
    if (again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
        // An attribute is one character cut from the line, so it may be empty or half of a
        // surrogate pair; everything else must survive the round trip.
        const PictureEntry &a = entries[i];
        const PictureEntry &b = again[i];
        if (a.Path != b.Path || a.Name != b.Name || a.Type != b.Type || a.Size != b.Size)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Check(bytes, PathStyle::Windows);
    Check(bytes, PathStyle::Posix);
    return 0;
}
