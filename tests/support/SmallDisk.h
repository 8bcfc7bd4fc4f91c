#pragma once

// A small disk for the tests of what a full disk does: a tmpfs mounted over a folder for the
// life of the value (the tests run as root; where mounting is not allowed the value says so
// and the test skips). fill() takes every free byte, release() gives them back. Header-only.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace varnel::test {

class SmallDisk {
public:
    // Mounts a tmpfs of `bytes` over `folder` (made first); what the folder held is hidden
    // until the disk goes.
    explicit SmallDisk(const QString& folder, qint64 bytes = 1024 * 1024)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = ::mount("varnel-small-disk", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            options.constData())
            == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }

    // Writes a filler file until the disk has no byte left; true when it is full.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        bool full = false;
        for (;;) {
            const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
            if (written > 0)
                continue;
            if (written < 0 && errno == EINTR)
                continue;
            full = written < 0 && errno == ENOSPC;
            break;
        }
        ::close(fd);
        return full;
    }

    // Frees what fill() took.
    void release() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_folder + QStringLiteral("/.filler"); }

    QString m_folder;
    bool m_mounted = false;
};

} // namespace varnel::test
