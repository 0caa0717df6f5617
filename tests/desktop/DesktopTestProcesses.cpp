/*
 * Helpers for tests that run desktop programs: finding a program on the path, owning a child
 * process that is stopped when its owner goes, starting a private D-Bus daemon and connecting to
 * it, and running a program to get its output within a time limit. A Child must be started with
 * Start before FirstLine is called, since FirstLine uses the process Start creates.
 */
#include "DesktopTestProcesses.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>

bool HaveProgram(const QString &program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Asks the process to end, then kills it if it has not ended within 3 s; a Child that was never
// started does nothing.
Child::~Child() {
    if (Proc && Proc->state() != QProcess::NotRunning) {
        Proc->terminate();
        if (!Proc->waitForFinished(3000)) {
            Proc->kill();
            Proc->waitForFinished(3000);
        }
    }
}

bool Child::Start(const QString &program, const QStringList &arguments,
                  const QProcessEnvironment &environment) {
    Proc = std::make_unique<QProcess>();
    Proc->setProcessEnvironment(environment);
    Proc->setProcessChannelMode(QProcess::SeparateChannels);
    Proc->start(program, arguments);
    return Proc->waitForStarted(5000);
}

// Returns an empty string if no whole line arrives before the deadline. The wait is at least 1 ms
// because a negative time would make waitForReadyRead wait without limit.
QString Child::FirstLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!Proc->canReadLine() && !deadline.hasExpired())
        if (!Proc->waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    return Proc->canReadLine() ? QString::fromLocal8Bit(Proc->readLine()).trimmed() : QString();
}

// Address stays empty if dbus-daemon is missing, does not start, prints no address within 10 s, or
// cannot be connected to. Callers check Address to know whether the bus is usable.
PrivateBus::PrivateBus(const QProcessEnvironment &environment) : Env(environment) {
    if (!HaveProgram(QStringLiteral("dbus-daemon")))
        return;
    if (!Daemon.Start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"},
                      Env))
        return;
    Address = Daemon.FirstLine(10000);
    ConnectionName =
        QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!Address.isEmpty() && !QDBusConnection::connectToBus(Address, ConnectionName).isConnected())
        Address.clear();
}

PrivateBus::~PrivateBus() {
    if (!ConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(ConnectionName);
}

QProcessEnvironment PrivateBus::Environment() const {
    QProcessEnvironment environment = Env;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Address);
    return environment;
}

QDBusConnection PrivateBus::Connection() const {
    return QDBusConnection(ConnectionName);
}

// Checks every 50 ms until the name is registered or the time runs out.
bool PrivateBus::WaitForName(const QString &name, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    while (!Connection().interface()->isServiceRegistered(name)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// On a 15 s timeout it returns an empty string and leaves *exitCode unchanged. Only standard
// output is returned, not standard error.
QString RunForOutput(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment, int *exitCode) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}
