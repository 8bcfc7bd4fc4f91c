#pragma once

#include <QImage>
#include <QObject>

#include <mutex>

namespace varnel::media {

// The latest decoded picture of a player, shared by every surface that shows it. The decoder
// hands each frame over without copying it: the image wraps the decoder's buffer, which goes
// back to the decoder when the last copy of the image is gone.
//
// Threads: publish() runs on the decoder's streaming thread; latest() on any thread;
// frameArrived() is emitted queued on the slot's thread (the main thread), at most one
// pending at a time.
class FrameSlot : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void publish(QImage frame);
    QImage latest() const;
    // Frames published so far; lets a painter skip a frame it already drew.
    quint64 serial() const;
    void clear();

signals:
    void frameArrived();

private:
    mutable std::mutex m_lock;
    QImage m_latest;
    quint64 m_serial = 0;
    bool m_notifyPending = false;
};

} // namespace varnel::media
