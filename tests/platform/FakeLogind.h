#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace varnel::test {

// A stand-in for systemd-logind's manager on the session bus of scripts/test-env, on a
// connection and thread of its own so the code under test calls it over the bus as it would
// call logind. It answers at its connection's unique name (service()), not logind's well-known
// one, so test programs running at the same time never compete for a name. Inhibit hands out the write end of a pipe and keeps the read end, so a test can
// tell when every copy of a lock's descriptor has been closed.
class FakeLogind {
public:
    struct Lock {
        QString what;
        QString mode;
        int readEnd = -1;
    };

    FakeLogind();
    ~FakeLogind();
    bool isServing() const { return m_serving; }
    // The bus name to reach it at.
    QString service() const { return m_service; }

    // The locks handed out, in order.
    std::vector<Lock> locks() const;
    // Whether the lock's descriptor is still open somewhere.
    static bool isHeld(const Lock& lock);
    // Emits PrepareForSleep(starting).
    void prepareForSleep(bool starting);

private:
    class Manager;
    QThread m_thread;
    Manager* m_manager = nullptr;
    bool m_serving = false;
    QString m_service;
};

} // namespace varnel::test
