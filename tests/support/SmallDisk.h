#pragma once

#include "support/TempDir.h"

#include <QList>
#include <QString>

namespace varnel::test {

// A small file system of its own: a tmpfs mounted on a temporary folder, or over a folder a
// test names (what that folder held is hidden until the disk goes), for the tests of what a
// full disk does. The tests run as root; a test that can't mount one skips with skipReason().
// Unmounted when the object goes.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 8 * 1024 * 1024);
    // Mounted over `folder` (made first when missing).
    explicit SmallDisk(const QString& folder, qint64 bytes = 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_path; }
    QString file(const QString& relative) const { return m_path + QLatin1Char('/') + relative; }

    // Bytes this process may still write.
    qint64 freeBytes() const;
    // Fills the disk with a file of its own until `bytes` (rounded down to whole pages) stay
    // free; releases the filling first. False when the disk already has less.
    bool leaveFree(qint64 bytes);
    // Takes every free byte; true when the disk is full.
    bool fill() { return leaveFree(0); }
    // Deletes the filling.
    void release();

    // The levels a write is tested at, for an output of `outputBytes`: nothing free, a few KiB
    // short, and short of only its last bytes (where the container's closing index goes).
    struct Level {
        const char* name;
        qint64 freeBytes;
    };
    static QList<Level> levelsFor(qint64 outputBytes);

private:
    void mount(qint64 bytes);

    TempDir m_dir;
    QString m_path;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace varnel::test
