/*
 * Plays the sleep manager over D-Bus, with a pipe for each lock. Calls arrive on the manager's own
 * thread while tests read the list from theirs, so both go through the mutex. The constructor
 * starts the thread before it registers the object, and the destructor goes backwards: off the
 * bus, thread ended, pipes closed, manager deleted.
 */
#include "FakeLogind.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMetaObject>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace varnel::test {

namespace {
// Qt finds an open connection by this name, which is how the destructor and prepareForSleep reach
// the one the constructor made. Two instances alive at once would share it.
const QString kConnection = QStringLiteral("fake-logind");
}

class FakeLogind::Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    mutable std::mutex mutex;
    std::vector<Lock> locks;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        // The original has to be closed right after, or this process would keep a write end open
        // and the lock would look held forever.
        const QDBusUnixFileDescriptor handed(ends[1]); // a duplicate
        ::close(ends[1]);
        const std::lock_guard lock(mutex);
        locks.push_back({what, mode, ends[0]});
        return handed;
    }
};

FakeLogind::FakeLogind()
{
    m_manager = new Manager;
    // Slots called over the bus run in the object's thread, so a test that blocks its own thread
    // on Inhibit still gets an answer.
    m_manager->moveToThread(&m_thread);
    m_thread.start();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
    m_service = bus.baseService();
    m_serving = bus.isConnected()
                && bus.registerObject(QStringLiteral("/org/freedesktop/login1"), m_manager, QDBusConnection::ExportAllSlots);
}

FakeLogind::~FakeLogind()
{
    QDBusConnection bus(kConnection);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(kConnection);
    m_thread.quit();
    m_thread.wait();
    // The thread has ended, so no further lock can be added while these are closed.
    for (const Lock& lock : locks())
        ::close(lock.readEnd);
    delete m_manager;
}

std::vector<FakeLogind::Lock> FakeLogind::locks() const
{
    const std::lock_guard lock(m_manager->mutex);
    return m_manager->locks;
}

bool FakeLogind::isHeld(const Lock& lock)
{
    // With a timeout of 0 poll returns at once: 0 while a write end is open, since nothing is
    // written to the pipe, and 1 after the last one closes.
    pollfd entry{lock.readEnd, POLLIN, 0};
    // The read end turns readable (end of file) once no write end is left open.
    return ::poll(&entry, 1, 0) == 0;
}

void FakeLogind::prepareForSleep(bool starting)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << starting;
    QDBusConnection(kConnection).send(signal);
}

} // namespace varnel::test

#include "FakeLogind.moc"
