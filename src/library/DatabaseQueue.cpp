#include "library/DatabaseQueue.h"

#include "platform/ThreadHandOver.h"

#include <QObject>

#include <exception>
#include <future>

#include <pthread.h>
#include <sqlite3.h>

namespace varnel {
namespace {

DatabaseError refused(const char* why)
{
    return DatabaseError(QStringLiteral("The library database is %1.").arg(QLatin1String(why)));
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
        std::promise<void> opened;
        auto done = opened.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([&] {
                try {
                    m_connection = opener();
                    opened.set_value();
                } catch (...) {
                    opened.set_exception(std::current_exception());
                }
            });
        }
        m_wake.notify_one();
        done.get();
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
    std::promise<void> finished;
    auto done = finished.get_future();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw refused("closed");
        m_jobs.push_back([&] {
            std::exception_ptr failure;
            try {
                if (!m_connection)
                    throw refused("not open");
                job(*m_connection);
            } catch (...) {
                failure = std::current_exception();
            }
            // Handed on only after the catch has ended, so the caller, once woken, holds the
            // error alone and this thread touches it no more.
            if (failure)
                finished.set_exception(std::move(failure));
            else
                finished.set_value();
        });
    }
    m_wake.notify_one();
    done.get();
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
