#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <QString>
#include <type_traits>

// Errors the user sees. Each carries the exact text shown in the error box.
class PlatformError : public std::exception {
public:
    explicit PlatformError(QString message);
    const QString &message() const { return Message; }
    const char *what() const noexcept override { return Utf8.constData(); }

private:
    QString Message;
    QByteArray Utf8;
};

class EFOpenError : public PlatformError {
public:
    explicit EFOpenError(const QString &path);
};

class EFCreateError : public PlatformError {
public:
    explicit EFCreateError(const QString &path);
};

// A file that could not be written for want of space (a full disk, a quota, a size
// limit): no other file would fare better. Its text is that of EFCreateError.
class EDiskFullError : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

class EInvalidGraphic : public PlatformError {
public:
    EInvalidGraphic();
};

class EJpegError : public PlatformError {
public:
    explicit EJpegError(int code);
    int code() const { return Code; }

private:
    int Code;
};

// Memory for a picture or its canvas that could not be had: the picture is given up, never
// shown empty or black.
class EOutOfMemory : public PlatformError {
public:
    explicit EOutOfMemory(const QString &path);
};

// A picture file its format's library refused: a damaged file, or one that declares more
// pixels than the program takes. Names the file and gives the library's reason.
class EPictureError : public PlatformError {
public:
    EPictureError(const QString &path, const QString &reason);
};

class EConvertError : public PlatformError {
public:
    explicit EConvertError(const QString &text);
};

class EListError : public PlatformError {
public:
    explicit EListError(qsizetype index);
};

// Index past the end of a string.
class ERangeError : public PlatformError {
public:
    ERangeError();
};

class ERegistryError : public PlatformError {
public:
    explicit ERegistryError(const QString &valueName);
};

// A registry store's hive file that is there but cannot be read or understood.
class ERegistryStoreError : public PlatformError {
public:
    explicit ERegistryStoreError(const QString &path);
};

// Whole decimal number, as the user typed or a file holds it; throws EConvertError.
int StrToInt(const QString &text);

// The application title, shown on the error box.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// The application's standard error box, replaceable by tests.
using ErrorBoxFunction = std::function<void(const QString &title, const QString &message)>;
void ShowErrorBox(const QString &message);
// Installs a replacement (tests record instead of showing); returns the previous one.
ErrorBoxFunction SetErrorBox(ErrorBoxFunction box);

// What the error box says for a failure that is none of the program's own errors.
inline constexpr const char *UnexpectedErrorText = "Unexpected error";

// Runs a handler and shows any error it raises; nothing escapes into the event loop, not
// even a failure that is no exception of the standard library.
void Guarded(const std::function<void()> &handler);

// A slot for connecting a handler of `object`: each call runs first(), when given, then
// the handler, both through Guarded.
template <typename Object, typename First = std::nullptr_t>
auto GuardedSlot(Object *object, void (Object::*handler)(), First first = nullptr) {
    return [object, handler, first] {
        Guarded([object, handler, &first] {
            if constexpr (!std::is_same_v<First, std::nullptr_t>)
                first();
            (object->*handler)();
        });
    };
}
