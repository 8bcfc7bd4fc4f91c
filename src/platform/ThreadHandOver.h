#pragma once

// Hand-overs between threads through Qt (a thread pool's start, a queued call), made visible
// to ThreadSanitizer. The system's Qt isn't built with the sanitizer and orders these
// hand-overs with its own futex-based locks, which the sanitizer can't see; without a mark it
// takes every value that crosses as a race.
//
// `channel` is any address the two sides agree on (the object the data belongs to); it is
// never read. What the sending thread wrote before the hand-over is seen as written before
// what the receiving thread does in it. Qt's own writes inside the call (the copy of the
// function it keeps, its event) are left unrecorded: only Qt touches them, under its locks.
//
// In every build: what a hand-over carries ends on the receiving thread once it has run (a
// pool's task is deleted by the thread that ran it; a queued call is emptied where it ran),
// never on the sending one. Only in a ThreadSanitizer build are the marks made: elsewhere
// `send`, `receive` and `QtCallUnseen` are empty, `start` is the plain QThreadPool::start, and
// `post` is QMetaObject::invokeMethod with the call behind the shared holder described there.

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VARNEL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VARNEL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VARNEL_THREAD_SANITIZER
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
}
#endif

namespace varnel::thread_hand_over {

// Marks that what this thread wrote so far is handed over on `channel`.
inline void send([[maybe_unused]] const void* channel)
{
#ifdef VARNEL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(channel));
#endif
}

// Marks that this thread now holds what was handed over on `channel`.
inline void receive([[maybe_unused]] const void* channel)
{
#ifdef VARNEL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(channel));
#endif
}

// Leaves this thread's memory accesses unrecorded while it lives: wraps a Qt call that copies
// a function into memory only Qt hands on.
class QtCallUnseen {
public:
    QtCallUnseen()
    {
#ifdef VARNEL_THREAD_SANITIZER
        __tsan_ignore_thread_begin();
#endif
    }
    ~QtCallUnseen()
    {
#ifdef VARNEL_THREAD_SANITIZER
        __tsan_ignore_thread_end();
#endif
    }
    QtCallUnseen(const QtCallUnseen&) = delete;
    QtCallUnseen& operator=(const QtCallUnseen&) = delete;
};

// Runs `work` on one of the pool's threads (a QThreadPool or an unjoined_pool::Pool); the pool
// deletes it there once it has run.
template <typename Pool, typename Work>
void start(Pool* pool, [[maybe_unused]] const void* channel, Work&& work)
{
#ifdef VARNEL_THREAD_SANITIZER
    send(channel);
    const QtCallUnseen unseen;
    pool->start([channel, work = std::forward<Work>(work)]() mutable {
        receive(channel);
        work();
    });
#else
    pool->start(std::forward<Work>(work));
#endif
}

// Runs `call` on `context`'s thread through its event loop; nothing when `context` is gone.
// In every build there is one `call`, made here and ended on the receiving thread right after
// it runs. Qt keeps copies of the queued function on the sending thread too (its by-value
// parameter, and a counted reference the sending thread may drop last, after the call ran),
// so what the captures own (a promise, a list of callers, a pointer's last reference) would
// otherwise often be destroyed on the sending thread after the receiver used it, ordered only
// by Qt's own count, which the sanitizer can't see. Those copies hold only the pointer to the
// emptied call. A call dropped unrun, its `context` deleted first, ends wherever Qt lets go of
// its last copy.
template <typename Call>
void post(QObject* context, const void* channel, Call&& call)
{
    auto once = std::make_shared<std::optional<std::decay_t<Call>>>(std::forward<Call>(call));
    send(channel);
    const QtCallUnseen unseen;
    QMetaObject::invokeMethod(
        context,
        [channel, once = std::move(once)] {
            receive(channel);
            (**once)();
            once->reset();
        },
        Qt::QueuedConnection);
}

} // namespace varnel::thread_hand_over
