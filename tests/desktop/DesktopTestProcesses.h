#pragma once
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>

// Whether a program is on PATH; tests of a desktop whose software is missing skip with this.
bool HaveProgram(const QString &program);

// A program started for one test and ended with it.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    bool Start(const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // The first line it prints on standard output, or empty after timeoutMs.
    QString FirstLine(int timeoutMs);
    QProcess &Process() { return *Proc; }

private:
    std::unique_ptr<QProcess> Proc;
};

// A private session bus (dbus-daemon), its address and a connection to it. Services it
// activates inherit the given environment.
class PrivateBus {
public:
    explicit PrivateBus(
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~PrivateBus();
    bool IsRunning() const { return !Address.isEmpty(); }
    QProcessEnvironment
    Environment() const; // the environment given, with this bus as the session bus
    QDBusConnection Connection() const;
    bool WaitForName(const QString &name, int timeoutMs) const;
    QString Address;

private:
    Child Daemon;
    QProcessEnvironment Env;
    QString ConnectionName;
};

// Runs a program to its end and returns its standard output (empty on failure).
QString RunForOutput(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment, int *exitCode = nullptr);
