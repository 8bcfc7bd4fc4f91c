/*
 * Keeps the newest frame under a lock. publish() swaps it in and queues frameArrived() unless one
 * is already waiting, so a slow receiver gets one signal for several frames and reads the newest
 * with latest().
 */
#include "platform/media/FrameSlot.h"

namespace varnel::media {

void FrameSlot::publish(QImage frame)
{
    QImage previous;
    bool notify = false;
    {
        std::lock_guard guard(m_lock);
        previous = std::exchange(m_latest, std::move(frame));
        ++m_serial;
        notify = !std::exchange(m_notifyPending, true);
    }
    // `previous` returns its buffer to the decoder here, outside the lock.
    if (notify) {
        QMetaObject::invokeMethod(this, [this] {
            {
                std::lock_guard guard(m_lock);
                m_notifyPending = false;
            }
            emit frameArrived();
        }, Qt::QueuedConnection);
    }
}

QImage FrameSlot::latest() const
{
    std::lock_guard guard(m_lock);
    return m_latest;
}

quint64 FrameSlot::serial() const
{
    std::lock_guard guard(m_lock);
    return m_serial;
}

void FrameSlot::clear()
{
    // Declared before the guard, so the old frame is destroyed after the lock is released.
    QImage previous;
    std::lock_guard guard(m_lock);
    previous = std::exchange(m_latest, QImage());
}

} // namespace varnel::media
