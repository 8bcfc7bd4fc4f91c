#pragma once

#include "support/TempDir.h"

#include <QProcess>
#include <QString>

namespace varnel::test {

// A PulseAudio server of the test's own, with a null sink and a socket inside the test's
// folder; point a client at it with PULSE_SERVER=serverAddress(). Killed on destruction.
class PrivatePulseServer {
public:
    explicit PrivatePulseServer(const TempDir& dir);
    ~PrivatePulseServer() { kill(); }
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    static bool isInstalled();
    bool isUp() const;
    QString log();
    QString serverAddress() const { return QStringLiteral("unix:") + m_socket; }
    void kill();

private:
    QString m_socket;
    QProcess m_process;
};

} // namespace varnel::test
