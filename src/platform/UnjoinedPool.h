#pragma once

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

class QThreadPool;

namespace varnel {

// Worker pools for blocking reads of files the user hands over (tags, pictures, media facts)
// that nothing waits for: Qt's global pool is waited for by the application's destructor and
// a static pool by the process's exit, so a read that never ends would hold up quitting. A
// read still under way when the program quits is abandoned and ends with the process; its
// answer must not reach an object that is gone (the callers guard that).
//
// A task held up by a disk that stopped answering must not hold up the tasks queued behind it,
// which may read another disk that answers: a task that has run longer than kGrace while its
// thread barely used the processor (under a tenth of that time) stops counting toward the
// pool's limit, and the next queued task starts on a fresh thread. Work that keeps the
// processor busy keeps its place, so the limit still bounds how much work runs at once; it is
// exceeded only by tasks that wait. At most kMaxSetAside tasks of a pool are set aside so: past
// that, a pool whose tasks all wait queues the rest as any pool would, rather than start a
// thread for every read of a disk that stopped.
namespace unjoined_pool {

// A lookup or removal on a disk that answers ends in milliseconds even on a busy machine; one
// that has waited half a second is held by its disk (or a spinning-up one), and letting the
// next task start beside it costs only a thread.
inline constexpr int kGraceMs = 500;
inline constexpr int kMaxSetAside = 8;

struct PoolState;

// The only way work reaches such a pool: start and run wrap each task in the watch above.
class Pool {
public:
    Pool(const QString& name, int maxThreads);
    // Waits for every task: the program never deletes a pool (it abandons it); tests may.
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void start(std::function<void()> work);

    // `work` on a worker, its result in the future (cancelled when the pool is abandoned before
    // it ran).
    template <typename Work>
    auto run(Work work) -> QFuture<std::invoke_result_t<Work&>>
    {
        using Result = std::invoke_result_t<Work&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        auto held = std::make_shared<Work>(std::move(work));
        start([promise, held] {
            if constexpr (std::is_void_v<Result>)
                (*held)();
            else
                promise->addResult((*held)());
            promise->finish();
        });
        return future;
    }

    int maxThreadCount() const;
    void setMaxThreadCount(int maxThreads);
    // For threads started from now on (background work that must not compete with playback).
    void setThreadPriority(QThread::Priority priority);
    // Tasks running now, set-aside ones included.
    int activeThreadCount() const;
    // Whether every task, queued or running, ended within `msecs` (-1: no bound; tests only).
    bool waitForDone(int msecs = -1);
    // Drops the tasks that haven't started.
    void clear();

private:
    QThreadPool* m_threads;
    std::shared_ptr<PoolState> m_state;
};

// A pool kept for the whole process. Call once per pool and keep the pointer.
Pool* make(const QString& name, int maxThreads);

// Lets go of `pool` without waiting for it: queued work is dropped, and the pool is deleted at
// once when idle, else kept for the process while its running work ends by itself. Takes the
// pool over. The thread that deletes the pool's owner (the main thread in practice).
void abandon(Pool* pool);

} // namespace unjoined_pool
} // namespace varnel
