#pragma once

#include <QString>

class QThreadPool;

namespace varnel {

// Worker pools for blocking reads of files the user hands over (tags, pictures, media facts)
// that nothing waits for: Qt's global pool is waited for by the application's destructor and
// a static pool by the process's exit, so a read that never ends would hold up quitting. A
// read still under way when the program quits is abandoned and ends with the process; its
// answer must not reach an object that is gone (the callers guard that).
namespace unjoined_pool {

// A pool kept for the whole process. Call once per pool and keep the pointer.
QThreadPool* make(const QString& name, int maxThreads);

// Lets go of `pool` without waiting for it: queued work is dropped, and the pool is deleted at
// once when idle, else kept for the process while its running work ends by itself. Takes the
// pool over. The thread that deletes the pool's owner (the main thread in practice).
void abandon(QThreadPool* pool);

} // namespace unjoined_pool
} // namespace varnel
