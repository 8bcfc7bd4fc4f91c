#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <memory>

namespace varnel {

// Holds off the computer's sleep through systemd-logind's inhibitor locks on the system bus:
// an "idle" block (the machine doesn't fall into idle sleep) and a "sleep" delay (the program
// gets a moment to stop what it is doing before a sleep it can't prevent). A lock is held as
// long as its descriptor is open. sleepImminent() follows logind's PrepareForSleep(true);
// release the delay lock once ready so the sleep goes ahead.
//
// Without a system bus (or without logind) nothing is taken and nothing is reported: the
// machine just sleeps as it would. Main thread.
class PowerAssertion : public QObject {
    Q_OBJECT
public:
    // Over the system bus.
    explicit PowerAssertion(QObject* parent = nullptr);
    // Over `bus` and the logind at bus name `service`, for tests that serve a stand-in logind
    // under a name of their own (so test programs running at once never compete for one name).
    PowerAssertion(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    // Takes (or keeps) the idle block named by `reason`, or lets it go.
    void setIdleSleepBlocked(bool blocked, const QString& reason = {});
    // Takes (or keeps) the sleep delay, or lets it go.
    void setSleepDelayed(bool delayed, const QString& reason = {});

    bool holdsIdleBlock() const { return m_idleBlock.isValid(); }
    bool holdsSleepDelay() const { return m_sleepDelay.isValid(); }

signals:
    // The machine is about to sleep.
    void sleepImminent();

private slots:
    void onPrepareForSleep(bool starting);

private:
    QDBusUnixFileDescriptor inhibit(const QString& what, const QString& why, const QString& mode);

    QDBusConnection m_bus;
    QString m_service; // the bus name logind answers at
    QDBusUnixFileDescriptor m_idleBlock;
    QDBusUnixFileDescriptor m_sleepDelay;
};

} // namespace varnel
