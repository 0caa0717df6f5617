// The option-file reader, and the writer on what it read: the written lines must read
// back to the same options.
#include "options/OptionsFile.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QSize screen(1024, 768);
    Options options;
    OptionSectionsFound found;
    try {
        ReadOptionLines(
            ParseLines(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))), options,
            screen, &found);
    } catch (const PlatformError &) {
        // The sections before the bad one stay applied; they must still write and read back.
    }
    if (found.Attribute && options.Attribute.size() != 1)
        std::abort();
    const QStringList written = WriteOptionLines(options, QString(), screen);
    Options again;
    ReadOptionLines(ParseLines(FormatLines(written)), again, screen);
    if (!(again == options))
        std::abort();
    return 0;
}
