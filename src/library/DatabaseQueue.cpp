#include "library/DatabaseQueue.h"

#include "platform/ThreadHandOver.h"

#include <QObject>

#include <exception>
#include <functional>
#include <future>

#include <pthread.h>
#include <sqlite3.h>

namespace varnel {
namespace {

DatabaseError refused(const char* why)
{
    return DatabaseError(QStringLiteral("The library database is %1.").arg(QLatin1String(why)));
}

// Runs `work` on the queue's thread and gives back what it threw, once its catch has ended.
// The caller moves it into a std::promise<std::exception_ptr>, so once the waiting thread
// wakes, this thread holds no count on the error: set_exception would keep a copy in its
// by-value parameter until after the waiter woke, and that count (like the catch's own) lives
// in libstdc++, where ThreadSanitizer can't see the waiter's reads ordered before the free.
std::exception_ptr failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// Waits for a job handed on by failureOf and rethrows its error here.
void rethrowFailure(std::future<std::exception_ptr>& done)
{
    if (std::exception_ptr failure = done.get())
        std::rethrow_exception(std::move(failure));
}

} // namespace

DatabaseQueue::DatabaseQueue(const QString& path)
    : m_thread([this] { loop(); })
{
    open([path] { return std::make_unique<SqliteConnection>(path); });
}

DatabaseQueue::DatabaseQueue(const Opener& opener)
    : m_thread([this] { loop(); })
{
    open(opener);
}

void DatabaseQueue::open(const Opener& opener)
{
    try {
        std::promise<std::exception_ptr> opened;
        auto done = opened.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([&] { opened.set_value(failureOf([&] { m_connection = opener(); })); });
        }
        m_wake.notify_one();
        rethrowFailure(done);
    } catch (...) {
        stop();
        throw;
    }
}

DatabaseQueue::~DatabaseQueue()
{
    stop();
}

void DatabaseQueue::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void DatabaseQueue::loop()
{
    pthread_setname_np(pthread_self(), "library-db");
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
    m_connection.reset();
}

void DatabaseQueue::perform(const std::function<void(SqliteConnection&)>& job)
{
    if (std::this_thread::get_id() == m_thread.get_id()) {
        // Already on the queue, inside a running job: queueing would wait for ourselves.
        if (!m_connection)
            throw refused("not open");
        job(*m_connection);
        return;
    }
    std::promise<std::exception_ptr> finished;
    auto done = finished.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw refused("closed");
        m_jobs.push_back([&] {
            finished.set_value(failureOf([&] {
                if (!m_connection)
                    throw refused("not open");
                job(*m_connection);
            }));
        });
    }
    m_wake.notify_one();
    rethrowFailure(done);
}

void DatabaseQueue::submitWrite(std::function<void(SqliteConnection&)> fn, QObject* context,
                                std::function<void(const DatabaseError&)> failed)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw refused("closed");
        m_jobs.push_back([this, fn = std::move(fn), context, failed = std::move(failed)] {
            try {
                if (!m_connection)
                    throw refused("not open");
                runTransaction(*m_connection, "BEGIN IMMEDIATE", [&] { fn(*m_connection); });
            } catch (const DatabaseError& error) {
                // A queued call, so the failure is handled where the writer lives, never here.
                thread_hand_over::post(context, this, [failed, error] { failed(error); });
            }
        });
    }
    m_wake.notify_one();
}

void DatabaseQueue::runTransaction(SqliteConnection& connection, const char* begin, const std::function<void()>& body)
{
    // A job run from inside another job joins the transaction already open, as a savepoint
    // that can be rolled back alone.
    const bool nested = sqlite3_get_autocommit(connection.handle()) == 0;
    connection.execute(nested ? "SAVEPOINT nested_job" : begin);
    try {
        body();
        connection.execute(nested ? "RELEASE nested_job" : "COMMIT");
    } catch (...) {
        try {
            connection.execute(nested ? "ROLLBACK TO nested_job; RELEASE nested_job" : "ROLLBACK");
        } catch (const DatabaseError&) {
            // SQLite may already have rolled back on its own; the original error matters.
        }
        throw;
    }
}

} // namespace varnel
