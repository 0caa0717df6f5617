#include "platform/AtomicWriter.h"

#include "platform/Errors.h"
#include "platform/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

void SaveFileAtomically(const QString &path, const QByteArray &bytes) {
    SaveFileAtomically(
        path, [&bytes](const ByteSink &sink) { return sink(bytes.constData(), bytes.size()); });
}

#ifdef Q_OS_WIN
void SaveFileAtomically(const QString &path, const std::function<bool(const ByteSink &)> &produce) {
    // Unbuffered, so that a failed write shows in write() instead of vanishing in the
    // flush that commit() makes.
    QSaveFile file(path);
    if (path.isEmpty() || QFileInfo(path).isDir() ||
        !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EFCreateError(path);
    const bool written = produce(
        [&file](const char *data, qsizetype size) { return file.write(data, size) == size; });
    if (!written || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        throw EFCreateError(path);
    }
    if (!file.commit())
        throw EFCreateError(path);
}
#else
namespace {
// Temporary files are named after their target with this mark, so that the next writer
// can tell its own leftovers from anything of the user's.
const QString TemporaryMark = QStringLiteral(".pictora-tmp-");
// A temporary file its writer has not touched for this long and holds no lock on was left
// by a crash.
constexpr qint64 LeftoverAgeMs = 2000;

bool WriteAll(int fd, const char *data, qsizetype size, off_t offset) {
    while (size > 0) {
        const ssize_t written =
            ::pwrite(fd, data, size_t(std::min<qsizetype>(size, 1 << 30)), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

std::optional<QByteArray> ReadAll(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size_t(bytes.size() - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

[[noreturn]] void ThrowCreateError(const QString &path, int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        throw EDiskFullError(path);
    throw EFCreateError(path);
}

// The start of every temporary name for a target; a long name is cut so that the
// temporary name, random part included, stays within the 255 bytes a name may have.
QByteArray TemporaryPrefix(const QString &name) {
    QString kept = name;
    QByteArray prefix = QFile::encodeName(QLatin1Char('.') + kept + TemporaryMark);
    while (prefix.size() > 255 - 16 && !kept.isEmpty()) {
        kept.chop(1);
        prefix = QFile::encodeName(QLatin1Char('.') + kept + TemporaryMark);
    }
    return prefix;
}

// Read straight from the folder: a folder of many thousand photos is listed in a moment.
void RemoveLeftovers(const QString &folder, const QString &name) {
    const QByteArray prefix = TemporaryPrefix(name);
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    QStringList found;
    while (const dirent *entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, prefix.constData(), size_t(prefix.size())) == 0)
            found.append(QFile::decodeName(entry->d_name));
    ::closedir(dir);
    for (const QString &leftover : found)
        RemoveAbandonedFile(folder + QLatin1Char('/') + leftover, LeftoverAgeMs, false);
}

// Where the folder forbids creating files but the file itself may be changed: overwrite it
// in place. Should that fail, the previous contents are written back.
void WriteInPlace(const QString &path, const QString &target, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(target).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        throw EFCreateError(path);
    const std::optional<QByteArray> previous = ReadAll(fd);
    bool ok = previous.has_value() && WriteAll(fd, bytes.constData(), bytes.size(), 0) &&
              ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    if (!ok && previous) {
        WriteAll(fd, previous->constData(), previous->size(), 0);
        ::ftruncate(fd, off_t(previous->size()));
        ::fsync(fd);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        throw EFCreateError(path);
}
} // namespace

// A new file beside the target, written whole and synced, then renamed over it: the target
// holds either its previous contents or the new ones, never part of them.
void SaveFileAtomically(const QString &path, const std::function<bool(const ByteSink &)> &produce) {
    if (path.isEmpty() || QFileInfo(path).isDir())
        throw EFCreateError(path);
    // A link is followed, so the file it names is replaced and the link stays.
    const QFileInfo given(path);
    const QString canonical = given.canonicalFilePath();
    const QFileInfo info(canonical.isEmpty() ? given.absoluteFilePath() : canonical);
    const QString target = info.absoluteFilePath();
    const QString folder = info.absolutePath();
    RemoveLeftovers(folder, info.fileName());

    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    const QByteArray prefix = QFile::encodeName(folder) + '/' + TemporaryPrefix(info.fileName());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if ((errno == EACCES || errno == EPERM) && exists && S_ISREG(existing.st_mode)) {
            // Rare: the old contents must be kept to put back, so the new ones are
            // gathered whole first.
            QByteArray bytes;
            if (!produce([&bytes](const char *data, qsizetype size) {
                    bytes.append(data, size);
                    return true;
                }))
                throw EFCreateError(path);
            return WriteInPlace(path, target, bytes);
        }
        ThrowCreateError(path, errno);
    }
    // Held until the rename, so that no other writer takes this file for a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (exists)
        ::fchmod(fd, existing.st_mode & 0777);
    // Synced before the rename, so that what is renamed is known to be on the disk.
    off_t offset = 0;
    bool written = false;
    // A writer that gives up without a failing call leaves no error number of its own: the
    // one then read must not be an earlier call's (a full disk, say).
    errno = 0;
    try {
        written = produce([fd, &offset](const char *data, qsizetype size) {
            if (!WriteAll(fd, data, size, offset))
                return false;
            offset += off_t(size);
            return true;
        });
    } catch (...) {
        ::unlink(temporary.constData());
        ::close(fd);
        throw;
    }
    const bool ok = written && ::fsync(fd) == 0 &&
                    ::rename(temporary.constData(), QFile::encodeName(target).constData()) == 0;
    const int error = errno;
    if (!ok)
        ::unlink(temporary.constData());
    ::close(fd);
    if (!ok)
        ThrowCreateError(path, error);
}
#endif
