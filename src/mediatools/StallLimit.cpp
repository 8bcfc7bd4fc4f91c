/*
 * Keeps the stall limit in one process-wide atomic and offers two separate signs of progress: a
 * child's byte counts, which changed() has a worker read from /proc and compares with the last
 * look, and a per-thread clock, which watchThread installs and noteProgress moves on. Nothing here
 * stops a child.
 */
#include "mediatools/StallLimit.h"

#include "platform/UnjoinedPool.h"

#include <QFileInfo>
#include <QtGlobal>

#include <atomic>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace varnel::stall_limit {
namespace {

// Tests of the whole program shorten the limit through the environment.
std::chrono::milliseconds::rep initialLimit()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue(kTestLimitVariable, &ok);
    // Unset, not a whole number, zero or negative all leave the default; "250" gives 250 ms.
    return ok && given > 0 ? given : kDefault.count();
}

std::atomic<std::chrono::milliseconds::rep> g_limitMs{initialLimit()};

// The value of `key` ("rchar: ") in the text of /proc/<pid>/io, or -1.
qint64 field(const char* text, const char* key)
{
    const char* found = std::strstr(text, key);
    if (!found)
        return -1;
    char* end = nullptr;
    const long long value = std::strtoll(found + std::strlen(key), &end, 10);
    return end == found + std::strlen(key) ? -1 : qint64(value);
}

qint64 transferredAt(const char* path)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[512];
    ssize_t size;
    do
        size = ::read(descriptor, text, sizeof text - 1);
    while (size < 0 && errno == EINTR);
    ::close(descriptor);
    if (size <= 0)
        return -1;
    // The read leaves one byte of the buffer free for this terminator, which strstr needs. "rchar:
    // 120" and "wchar: 30" then add up to 150.
    text[size] = '\0';
    const qint64 read = field(text, "rchar: ");
    const qint64 written = field(text, "wchar: ");
    return read < 0 || written < 0 ? -1 : read + written;
}

QByteArray ioPath(qint64 pid)
{
    return pid > 0 ? "/proc/" + QByteArray::number(pid) + "/io" : QByteArray();
}

} // namespace

std::chrono::milliseconds current()
{
    return std::chrono::milliseconds(g_limitMs.load(std::memory_order_relaxed));
}

void set(std::chrono::milliseconds limit)
{
    g_limitMs.store(limit.count(), std::memory_order_relaxed);
}

QString stoppedText(const QString& tool)
{
    return QStringLiteral("%1 stopped making progress and was stopped.").arg(QFileInfo(tool).fileName());
}

qint64 transferredBytes(qint64 pid)
{
    const QByteArray path = ioPath(pid);
    return path.isEmpty() ? -1 : transferredAt(path.constData());
}

// The last counts a read found, and whether a read is under way; shared with the worker.
struct ChildActivity::Counts {
    QByteArray path;
    std::atomic<qint64> bytes{-1};
    std::atomic_bool reading{false};
};

ChildActivity::ChildActivity(qint64 pid)
{
    if (pid > 0) {
        m_counts = std::make_shared<Counts>();
        m_counts->path = ioPath(pid);
    }
}

bool ChildActivity::changed()
{
    if (!m_counts)
        return false;
    // Several threads: a read that waits for a child stuck in exec holds one.
    static unjoined_pool::Pool* const readers = unjoined_pool::make(QStringLiteral("child-io-counts"), 8);
    // The exchange lets one read run at a time: while one is stuck, later looks start no other, so
    // this object holds at most one of the pool's threads.
    if (!m_counts->reading.exchange(true)) {
        // The worker shares the counts instead of using this object, which may be gone before a
        // stuck read returns.
        readers->start([counts = m_counts] {
            const qint64 bytes = transferredAt(counts->path.constData());
            // A failed read keeps the last count, so it never looks like activity.
            if (bytes >= 0)
                counts->bytes.store(bytes);
            counts->reading.store(false);
        });
    }
    const qint64 bytes = m_counts->bytes.load();
    // m_seen starts at -1, so the first count found is a change even when it is 0; the same total
    // at the next look isn't.
    if (bytes < 0 || bytes == m_seen)
        return false;
    m_seen = bytes;
    return true;
}

namespace {
// Empty until watchThread sets it, so noteProgress does nothing on a thread nobody watches.
thread_local ProgressClock t_clock;
} // namespace

qint64 steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void watchThread(ProgressClock clock)
{
    t_clock = std::move(clock);
}

void noteProgress()
{
    if (t_clock)
        t_clock->store(steadyNowMs());
}

} // namespace varnel::stall_limit
