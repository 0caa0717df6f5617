/*
 * Converts text to and from code pages numbered as Windows numbers them: on Windows through
 * WideCharToMultiByte and MultiByteToWideChar, elsewhere through iconv converters named "CP" plus
 * the number. Encoding gives nothing when any character has no place in the page, while decoding
 * always returns text. FormOfText, DecodeLine and EncodeLine choose, for a whole file, between
 * UTF-8 after the mark and the code page.
 */
#include "platform/TextEncoding.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <iconv.h>
#endif

#ifdef Q_OS_WIN
namespace {
UINT Resolved(CodePage codePage) {
    // SystemCodePage (0) becomes the ANSI code page that GetACP reports; any other number passes
    // through unchanged.
    return codePage == SystemCodePage ? GetACP() : codePage;
}
} // namespace

std::optional<QByteArray> EncodeInCodePage(QStringView text, CodePage codePage) {
    const UINT page = Resolved(codePage);
    // WideCharToMultiByte does not accept a usedDefault pointer with CP_UTF8, so UTF-8 goes
    // through Qt instead.
    if (page == CP_UTF8)
        return text.toUtf8();
    // A zero-length input makes WideCharToMultiByte return 0, which would read as a failure below.
    if (text.isEmpty())
        return QByteArray();
    // No code page takes more than four bytes for a UTF-16 unit. Best-fit mappings ("é" for
    // "ё") and the default character would both lose the name: either is no fit.
    QByteArray bytes(text.size() * 4, Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(
        page, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t *>(text.utf16()),
        int(text.size()), bytes.data(), int(bytes.size()), nullptr, &usedDefault);
    // Zero means the call failed, a too-small buffer included; usedDefault means at least one
    // character had no mapping.
    if (written <= 0 || usedDefault)
        return std::nullopt;
    bytes.truncate(written);
    return bytes;
}

QString DecodeFromCodePage(QByteArrayView bytes, CodePage codePage) {
    const UINT page = Resolved(codePage);
    if (page == CP_UTF8)
        return QString::fromUtf8(bytes);
    if (bytes.isEmpty())
        return QString();
    // The buffer holds one UTF-16 unit per input byte and is cut down to the count actually
    // written.
    QString text(bytes.size(), Qt::Uninitialized);
    const int written =
        MultiByteToWideChar(page, 0, bytes.data(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(text.data()), int(text.size()));
    // MultiByteToWideChar returns 0 on failure, so a failed decode gives an empty string.
    text.truncate(qMax(written, 0));
    return text;
}
#else
namespace {
// Off Windows the code pages are glibc's converters, which tests use to check the rules of
// Windows code pages; the program itself writes the system's UTF-8.
class Converter {
public:
    // iconv_open returns iconv_t(-1) on failure, which Valid checks; copying is deleted so the
    // handle is closed exactly once.
    Converter(const QByteArray &to, const QByteArray &from)
        : Handle(iconv_open(to.constData(), from.constData())) {}
    ~Converter() {
        if (Valid())
            iconv_close(Handle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool Valid() const { return Handle != iconv_t(-1); }

    // Converts all of `in`; a byte sequence that cannot be converted stops it (false), or
    // when `replacement` is given is replaced and skipped by one byte.
    bool Convert(QByteArrayView in, QByteArray &out, const char *replacement) {
        // Room for four output bytes per input byte plus 16: 5 input bytes get 36. This covers a
        // code-page byte that grows to three UTF-8 bytes.
        out.resize(in.size() * 4 + 16);
        char *source = const_cast<char *>(in.data());
        size_t sourceLeft = size_t(in.size());
        char *target = out.data();
        size_t targetLeft = size_t(out.size());
        while (sourceLeft > 0) {
            // A result other than -1 means all the input was converted.
            if (iconv(Handle, &source, &sourceLeft, &target, &targetLeft) != size_t(-1))
                break;
            // Any other error, E2BIG for a full output included, stops the conversion.
            if (errno != EILSEQ && errno != EINVAL)
                return false;
            // The three bytes kept free fit the replacement that DecodeFromCodePage passes;
            // encoding passes none, so an unmappable character fails.
            if (!replacement || targetLeft < 3)
                return false;
            const size_t size = std::strlen(replacement);
            std::memcpy(target, replacement, size);
            target += size;
            targetLeft -= size;
            // The replacement stands for one byte, and conversion resumes at the next byte.
            ++source;
            --sourceLeft;
        }
        out.truncate(target - out.data());
        return true;
    }

private:
    iconv_t Handle;
};

// For example, 1251 gives "CP1251".
QByteArray ConverterName(CodePage codePage) {
    return "CP" + QByteArray::number(codePage);
}
} // namespace

std::optional<QByteArray> EncodeInCodePage(QStringView text, CodePage codePage) {
    // Off Windows the system encoding is Qt's local 8-bit encoding.
    if (codePage == SystemCodePage)
        return text.toLocal8Bit();
    if (codePage == Utf8CodePage)
        return text.toUtf8();
    Converter converter(ConverterName(codePage), "UTF-8");
    QByteArray bytes;
    // An unknown code page and an unmappable character both give nothing.
    if (!converter.Valid() || !converter.Convert(text.toUtf8(), bytes, nullptr))
        return std::nullopt;
    return bytes;
}

QString DecodeFromCodePage(QByteArrayView bytes, CodePage codePage) {
    if (codePage == SystemCodePage)
        return QString::fromLocal8Bit(bytes);
    if (codePage == Utf8CodePage)
        return QString::fromUtf8(bytes);
    Converter converter("UTF-8", ConverterName(codePage));
    QByteArray text;
    if (!converter.Valid() || !converter.Convert(bytes, text, "\xEF\xBF\xBD"))
        return QString::fromLatin1(bytes);
    return QString::fromUtf8(text);
}
#endif

TextForm FormOfText(QByteArrayView start) {
    // Input shorter than the three mark bytes cannot match and counts as the code page.
    return start.startsWith(Utf8Mark) ? TextForm::Utf8 : TextForm::InCodePage;
}

QString DecodeLine(QByteArrayView line, TextForm form, CodePage codePage) {
    return form == TextForm::Utf8 ? QString::fromUtf8(line) : DecodeFromCodePage(line, codePage);
}

std::optional<QByteArray> EncodeLine(QStringView line, TextForm form, CodePage codePage) {
    if (form == TextForm::Utf8)
        return line.toUtf8();
    return EncodeInCodePage(line, codePage);
}
