#pragma once

#include <QString>

class QProcess;

namespace varnel::test {

// A real gnome-keyring-daemon for the tests of the Secret Service keyring, on a private
// session bus of its own: tests that run at the same time (each with its own) never share a
// keyring, so one locking its collection or ending its daemon leaves the others alone. Its
// login keyring is unlocked with kPassword and kept in a scratch folder.
//
// One per test process, started at the first shared() and left running until the process ends
// (the bus and the daemon die with it): the process's D-Bus clients keep their connection for
// the process's life, and GLib's ends the process when that bus goes away. shared() points
// DBUS_SESSION_BUS_ADDRESS at the private bus, so it must come before the process's first use
// of the session bus by libsecret. Main thread.
class SecretServiceDaemon {
public:
    static constexpr const char* kPassword = "test-password";

    static SecretServiceDaemon& shared();

    // Empty when the Secret Service answers; otherwise why not (for GTEST_SKIP).
    const QString& startError() const { return m_startError; }

    // Locks the default collection through the Secret Service's own Lock call, as a desktop
    // does at a screen lock. Reads then get an unlock prompt, which has no display to show on
    // and ends dismissed. True when the collection is locked.
    bool lockDefaultCollection();
    // Unlocks it again with kPassword without a prompt, the way the login does. True when it is
    // unlocked.
    bool unlockDefaultCollection();

private:
    SecretServiceDaemon();
    QString start();

    QProcess* m_bus = nullptr;
    QProcess* m_keyring = nullptr;
    QString m_scratch;
    QString m_busAddress;
    QString m_startError;
};

} // namespace varnel::test
