/*
 * Runs two threads around one file name: a swapper that relinks it between a copy of a real file
 * and a FIFO, and a guard that frees a reader stuck on the FIFO. The constructor returns only
 * after two swaps, and watched() brackets a step with begin() and end() so the guard can time it.
 * One mutex covers the step's start time, and one condition variable serves both the constructor's
 * wait and the guard's sleep.
 */
#include "support/SwappedName.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::test {
namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// `name` becomes another link to `target`, in one step (a reader finds one or the other).
void relink(const QByteArray& target, const QByteArray& spare, const QByteArray& name)
{
    ::unlink(spare.constData());
    // link() refuses a name that exists, so the new link is made under the spare name and rename()
    // then replaces the old one atomically.
    if (::link(target.constData(), spare.constData()) == 0)
        ::rename(spare.constData(), name.constData());
}

} // namespace

SwappedName::SwappedName(QString name, const QString& realFile)
    : m_name(std::move(name))
    , m_real(m_name + QStringLiteral(".real"))
    , m_fifo(m_name + QStringLiteral(".fifo"))
    , m_spare(m_name + QStringLiteral(".spare"))
{
    if (!QFile::copy(realFile, m_real) || ::mkfifo(encoded(m_fifo).constData(), 0600) != 0)
        return;
    relink(encoded(m_real), encoded(m_spare), encoded(m_name));
    m_valid = true;
    m_swapper = std::thread([this, real = encoded(m_real), fifo = encoded(m_fifo), spare = encoded(m_spare),
                             name = encoded(m_name)] {
        bool toFifo = true;
        while (!m_stopping.load()) {
            relink(toFifo ? fifo : real, spare, name);
            toFifo = !toFifo;
            if (++m_swaps == 2) {
                // Taking the mutex before notifying keeps the wake-up from falling between the
                // constructor's check of m_swaps and its sleep, where it would be lost.
                std::lock_guard lock(m_mutex);
                m_changed.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // If the name already is the real file, rename() does nothing for two links to one file
        // and the spare stays; the destructor unlinks it.
        relink(real, spare, name);
    });
    // The race is on before the caller's first open: the name has been a FIFO and a file again.
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_swaps.load() >= 2; });
    }
    m_guard = std::thread([this, fifo = encoded(m_fifo)] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping.load()) {
            if (m_stepStarted && std::chrono::steady_clock::now() - *m_stepStarted >= kHangLimit) {
                // With O_NONBLOCK this open fails at once unless a reader has the FIFO open, so
                // the guard can't block here and m_rescued is set only when there was one.
                const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) {
                    m_rescued = true;
                    ::close(writer);
                }
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    });
}

SwappedName::~SwappedName()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_swapper.joinable())
        m_swapper.join();
    if (m_guard.joinable())
        m_guard.join();
    ::unlink(encoded(m_fifo).constData());
    ::unlink(encoded(m_spare).constData());
}

void SwappedName::begin()
{
    std::lock_guard lock(m_mutex);
    m_stepStarted = std::chrono::steady_clock::now();
}

void SwappedName::end()
{
    std::lock_guard lock(m_mutex);
    m_stepStarted.reset();
}

} // namespace varnel::test
