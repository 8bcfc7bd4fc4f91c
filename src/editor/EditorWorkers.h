#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace varnel {

// Where the editor's long blocking work runs: frame grabs (each may take up to 15 s) and
// folder walks. Not Qt's global pool, whose end the application's destructor waits for, and
// not a pool that a closing view waits for: nobody waits for these threads. When the
// application quits (its post routines run) the workers close: work not yet started is
// skipped, and an answer that comes later is dropped; a grab already under way is abandoned
// and ends with the process.
//
// Threads: run() and every answer on the main thread; the work on a worker thread. An answer
// is posted under the same lock that closing takes, so none is posted once the application
// is going.
namespace editor_workers {

// Posts `answer` to the main thread unless the workers have closed; any thread.
void postToMain(std::function<void()> answer);
// Starts `task` on a worker thread unless the workers have closed.
void start(std::function<void()> task);
// Whether the application is quitting: long work checks this between its steps.
bool closed();

// Runs `work` on a worker and hands its result to `done` on the main thread, unless
// `receiver` is gone by then (or the workers have closed).
template <typename Work, typename Done>
void run(QObject* receiver, Work work, Done done)
{
    start([receiver = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        postToMain([receiver, done = std::move(done), result = std::move(result)]() mutable {
            if (receiver)
                done(std::move(result));
        });
    });
}

} // namespace editor_workers
} // namespace varnel
