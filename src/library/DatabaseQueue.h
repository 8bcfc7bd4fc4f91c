#pragma once

#include "library/SqliteConnection.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

class QObject;

namespace varnel {

// The serial database queue: one thread that owns the SQLite connection and runs submitted
// functions one at a time, in submission order. `read` and `write` block the calling thread
// until their function has run on the queue and pass its result, or its DatabaseError, back.
// Called from inside a function running on the queue, they run at once on that thread,
// nested in the running transaction (a savepoint). `submitWrite` queues a write without
// waiting for it (the library model's one-row changes, so the main thread never waits for the
// commit to reach the disk); its failure comes back as a queued call. A job submitted later,
// of any kind, runs after it and sees what it wrote. After stop(), or without a connection,
// every job is refused with a DatabaseError.
class DatabaseQueue {
public:
    using Opener = std::function<std::unique_ptr<SqliteConnection>()>;

    // Opens the file on the queue's thread; throws DatabaseError.
    explicit DatabaseQueue(const QString& path);
    // Runs `open` on the queue's thread; what it throws is thrown here. A null connection leaves
    // a queue that refuses every job (for tests of that refusal).
    explicit DatabaseQueue(const Opener& open);
    // Stops as stop() does.
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    // Runs `fn(connection)` inside one write transaction and commits; when `fn` throws, the
    // transaction is rolled back and the error passed on.
    template <class F>
    auto write(F&& fn) -> std::invoke_result_t<F, SqliteConnection&>
    {
        return inTransaction("BEGIN IMMEDIATE", std::forward<F>(fn));
    }

    // Runs `fn(connection)` with read access (one consistent snapshot) and returns its result.
    template <class F>
    auto read(F&& fn) -> std::invoke_result_t<F, SqliteConnection&>
    {
        return inTransaction("BEGIN DEFERRED", std::forward<F>(fn));
    }

    // Queues `fn(connection)` to run inside one write transaction, as write() runs it, and
    // returns at once. When it fails (rolled back whole), `failed` is called with the error
    // through the event loop of `context`'s thread; `context` must outlive the queue (its
    // owner does). Throws DatabaseError at once when the queue is stopped; without a
    // connection the failure comes back through `failed`. From the queue's own thread the
    // write runs after the running job.
    void submitWrite(std::function<void(SqliteConnection&)> fn, QObject* context,
                     std::function<void(const DatabaseError&)> failed);

    // Refuses jobs from now on, waits for those already queued (submitted writes included:
    // they still run and report a failure as usual) and closes the connection. Any thread but
    // the queue's own; later calls do nothing.
    void stop();

private:
    template <class F>
    auto inTransaction(const char* begin, F&& fn) -> std::invoke_result_t<F, SqliteConnection&>
    {
        using Result = std::invoke_result_t<F, SqliteConnection&>;
        if constexpr (std::is_void_v<Result>) {
            perform([&](SqliteConnection& connection) { runTransaction(connection, begin, [&] { fn(connection); }); });
        } else {
            std::optional<Result> result;
            perform([&](SqliteConnection& connection) {
                runTransaction(connection, begin, [&] { result.emplace(fn(connection)); });
            });
            return std::move(*result);
        }
    }

    static void runTransaction(SqliteConnection& connection, const char* begin, const std::function<void()>& body);
    // Runs `job` on the queue's thread and waits for it (or at once when called on that
    // thread); rethrows what it threw.
    void perform(const std::function<void(SqliteConnection&)>& job);
    void loop();
    void open(const Opener& opener);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::unique_ptr<SqliteConnection> m_connection; // touched only on m_thread
    std::thread m_thread;
};

} // namespace varnel
