#pragma once

#include "support/TempDir.h"

#include <QString>

#include <optional>

namespace varnel::test {

// A small file system of its own: a tmpfs mounted on a temporary folder (the tests run as
// root), unmounted when the object goes. A test that can't mount one skips with skipReason().
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 8 * 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.file(relative); }

    // Bytes this process may still write.
    qint64 freeBytes() const;
    // Fills the disk with a file of its own until `bytes` (rounded down to whole pages) stay
    // free; releases the filling first. False when the disk already has less.
    bool leaveFree(qint64 bytes);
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
    TempDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace varnel::test
