/*
 * Builds the exceptions whose text the user sees, reads integers strictly, and keeps the
 * application title and the current error box in function-local statics shared by the whole
 * process. Guarded turns whatever a handler throws into one message for ShowErrorBox. ShowErrorBox
 * passes the title and message to the installed box, or writes them to the platform log when none
 * is installed.
 */
#include "platform/Errors.h"

#include "platform/PlatformLog.h"

// Utf8 is built from Message, which works only because Message is declared first; keeping the
// bytes lets what() return a pointer that lives as long as the error.
PlatformError::PlatformError(QString message)
    : Message(std::move(message)), Utf8(Message.toUtf8()) {}

EFOpenError::EFOpenError(const QString &path)
    : PlatformError(QStringLiteral("Cannot open file %1").arg(path)) {}

EFCreateError::EFCreateError(const QString &path)
    : PlatformError(QStringLiteral("Cannot create file %1").arg(path)) {}

EInvalidGraphic::EInvalidGraphic() : PlatformError(QStringLiteral("Bitmap image is not valid")) {}

EJpegError::EJpegError(int code)
    : PlatformError(QStringLiteral("JPEG error #%1").arg(code)), Code(code) {}

EOutOfMemory::EOutOfMemory(const QString &path)
    : PlatformError(QStringLiteral("Не хватает памяти для картинки %1. Закройте другие программы "
                                   "или выберите картинку меньшего размера.")
                        .arg(path)) {}

EPictureError::EPictureError(const QString &path, const QString &reason)
    : PlatformError(QStringLiteral("Не удаётся прочитать картинку %1: %2").arg(path, reason)) {}

EConvertError::EConvertError(const QString &text)
    : PlatformError(QStringLiteral("'%1' is not a valid integer value").arg(text)) {}

EListError::EListError(qsizetype index)
    : PlatformError(QStringLiteral("List index out of bounds (%1)").arg(index)) {}

ERangeError::ERangeError() : PlatformError(QStringLiteral("Range check error")) {}

ERegistryError::ERegistryError(const QString &valueName)
    : PlatformError(QStringLiteral("Failed to set data for '%1'").arg(valueName)) {}

ERegistryStoreError::ERegistryStoreError(const QString &path)
    : PlatformError(
          QStringLiteral("The registry store %1 is damaged or cannot be read").arg(path)) {}

// Examples: "$FF" and "0x1f" give 255 and 31, and "-$10" gives -16, while "$-1", " 5", "+" and
// "0x" throw, the last two because nothing is left after the sign or prefix.
int StrToInt(const QString &text) {
    // Digits with an optional sign, or a "$"/"0x" hexadecimal number; no blanks. The
    // magnitude is checked against the sign's own limit, so -2147483648 reads.
    QStringView body(text);
    bool negative = false;
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        negative = body.startsWith(QLatin1Char('-'));
        body = body.mid(1);
    }
    int base = 10;
    if (body.startsWith(QLatin1Char('$'))) {
        base = 16;
        body = body.mid(1);
    } else if (body.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        body = body.mid(2);
    }
    // -2147483648 ends at magnitude 2147483648, equal to the negative limit and accepted;
    // 2147483648 without a sign passes 2147483647 and throws.
    const quint64 limit = negative ? quint64(1) << 31 : (quint64(1) << 31) - 1;
    quint64 magnitude = 0;
    bool ok = !body.isEmpty();
    for (const QChar c : body) {
        const int digit =
            c >= QLatin1Char('0') && c <= QLatin1Char('9')                 ? c.unicode() - '0'
            : base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f') ? c.unicode() - 'a' + 10
            : base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F') ? c.unicode() - 'A' + 10
                                                                           : -1;
        if (digit < 0) {
            ok = false;
            break;
        }
        // Checking after every digit keeps the magnitude at most limit * 16 + 15 before it fails,
        // so the 64-bit value never wraps.
        magnitude = magnitude * base + quint64(digit);
        if (magnitude > limit) {
            ok = false;
            break;
        }
    }
    if (!ok)
        throw EConvertError(text);
    // Negating in 64 bits turns 2147483648 into INT_MIN without overflowing an int.
    return negative ? int(-qint64(magnitude)) : int(magnitude);
}

namespace {
QString &Title() {
    static QString title;
    return title;
}

ErrorBoxFunction &CurrentErrorBox() {
    static ErrorBoxFunction box;
    return box;
}
} // namespace

void SetApplicationTitle(const QString &title) {
    Title() = title;
}

QString ApplicationTitle() {
    return Title();
}

void ShowErrorBox(const QString &message) {
    const QString title = Title();
    if (CurrentErrorBox())
        CurrentErrorBox()(title, message);
    else
        qCWarning(lcPlatform).noquote() << title + QStringLiteral(": ") + message;
}

// The old function is moved out before the new one goes in, so a test can hand it back later to
// restore the previous box.
ErrorBoxFunction SetErrorBox(ErrorBoxFunction box) {
    ErrorBoxFunction previous = std::move(CurrentErrorBox());
    CurrentErrorBox() = std::move(box);
    return previous;
}

// PlatformError is caught before std::exception, from which it derives, so its QString is shown as
// it is; std::bad_alloc gets fixed text because its what() is left to the library.
void Guarded(const std::function<void()> &handler) {
    try {
        handler();
    } catch (const PlatformError &error) {
        ShowErrorBox(error.message());
    } catch (const std::bad_alloc &) {
        ShowErrorBox(QStringLiteral("Out of memory"));
    } catch (const std::exception &error) {
        const QString what = QString::fromUtf8(error.what());
        ShowErrorBox(what.isEmpty() ? QString::fromLatin1(UnexpectedErrorText) : what);
    } catch (...) {
        ShowErrorBox(QString::fromLatin1(UnexpectedErrorText));
    }
}
