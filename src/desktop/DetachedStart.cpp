#include "desktop/SwayDesktop.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Starting a program that outlives us and holds nothing of ours, and telling whether it runs.

namespace {
// The program's path and arguments as execv takes them. Made before the fork: after it the
// child makes only plain system calls.
struct ExecArguments {
    explicit ExecArguments(const QString &path, const QStringList &arguments) {
        Words.push_back(QFile::encodeName(path));
        for (const QString &argument : arguments)
            Words.push_back(argument.toLocal8Bit());
        for (QByteArray &word : Words)
            Argv.push_back(word.data());
        Argv.push_back(nullptr);
    }
    ExecArguments(const ExecArguments &) = delete;
    ExecArguments &operator=(const ExecArguments &) = delete;

    std::vector<QByteArray> Words;
    std::vector<char *> Argv;
};

// The child of the fork: a session of its own, and a grandchild that the init process adopts
// once we are gone. The middle process writes the grandchild's id (or minus the fork's errno)
// to `ids`; the grandchild writes why its exec failed to `report`.
[[noreturn]] void RunDetached(char *const *argv, long maxFd, int ids, int report) {
    setsid();
    const pid_t child = fork();
    if (child != 0) {
        const int sent = child > 0 ? int(child) : -errno;
        (void)!write(ids, &sent, sizeof sent);
        _exit(0);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    // No descriptor of ours survives the exec.
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        for (int fd = 3; fd < maxFd; ++fd)
            fcntl(fd, F_SETFD, FD_CLOEXEC);
    execv(argv[0], argv);
    const int failed = errno;
    (void)!write(report, &failed, sizeof failed);
    _exit(127);
}

bool ReadInt(int fd, int *value) {
    size_t got = 0;
    while (got < sizeof *value) {
        const ssize_t n = read(fd, reinterpret_cast<char *>(value) + got, sizeof *value - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got == sizeof *value;
}

// The grandchild's id once the middle process has ended, or minus the errno of what failed.
// The report pipe closes unread when the exec succeeded.
int ChildOf(pid_t middle, int ids, int report) {
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int child = -EAGAIN;
    if (!ReadInt(ids, &child))
        return -EAGAIN;
    int execError = 0;
    if (child > 0 && ReadInt(report, &execError))
        return -execError;
    return child;
}

QString StartProblem(const QString &path, int code) {
    return QStringLiteral("cannot start %1: %2").arg(path, QString::fromLocal8Bit(strerror(code)));
}
} // namespace

qint64 SwaybgDesktop::StartDetached(const QString &program, const QStringList &arguments,
                                    QString *error) {
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *error = QStringLiteral("%1 is not installed").arg(program);
        return 0;
    }
    const ExecArguments exec(path, arguments);
    const long maxFd = std::min(sysconf(_SC_OPEN_MAX), 65536L);

    int ids[2];
    int report[2];
    if (pipe2(ids, O_CLOEXEC) != 0) {
        *error = StartProblem(path, errno);
        return 0;
    }
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = StartProblem(path, errno);
        ::close(ids[0]);
        ::close(ids[1]);
        return 0;
    }
    const pid_t middle = fork();
    if (middle == 0)
        RunDetached(exec.Argv.data(), maxFd, ids[1], report[1]);
    const int forkError = errno;
    ::close(ids[1]);
    ::close(report[1]);
    const int child = middle > 0 ? ChildOf(middle, ids[0], report[0]) : -forkError;
    ::close(ids[0]);
    ::close(report[0]);
    if (child > 0)
        return qint64(child);
    *error = StartProblem(path, -child);
    return 0;
}

bool SwaybgDesktop::IsRunning(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the name may hold anything, the state follows its last ')'.
    const QByteArray line = stat.read(4096);
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}
