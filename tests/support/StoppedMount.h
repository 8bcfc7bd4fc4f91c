#pragma once

#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace varnel::test {

// Whether FUSE and gocryptfs are here to mount with (a test skips without them).
bool fuseWorks();

// A gocryptfs folder mounted by a child gocryptfs in the foreground, as a network share or a
// USB disk behaves: `stop()` stops the process (kill -STOP), so every call into the mount
// waits until `resume()`. The mount goes when this does (continued first, should a test have
// stopped it).
class GocryptfsMount {
public:
    // Mounts `cipher` (made and initialised here) at `point`; see mounted().
    GocryptfsMount(const TempDir& temp, const QString& cipher, const QString& point);
    ~GocryptfsMount();
    GocryptfsMount(const GocryptfsMount&) = delete;
    GocryptfsMount& operator=(const GocryptfsMount&) = delete;

    bool mounted() const { return m_mounted; }
    qint64 pid() const { return m_process.processId(); }
    const QString& point() const { return m_point; }
    bool stop();
    bool resume();

private:
    QString m_point;
    QProcess m_process;
    bool m_mounted = false;
};

// A timer on the main thread that must keep firing: the longest gap between two of its ticks
// tells whether anything held the main thread (a wait on a stopped disk or on a child).
class MainThreadHeartbeat : public QObject {
public:
    explicit MainThreadHeartbeat(int intervalMs = 20);
    // The longest time between two ticks (or since the last tick, when that is longer).
    qint64 longestGapMs() const;
    void reset();

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestMs = 0;
};

} // namespace varnel::test
