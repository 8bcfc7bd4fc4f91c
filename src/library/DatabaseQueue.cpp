#include "library/DatabaseQueue.h"

#include <future>

#include <pthread.h>

namespace varnel {

DatabaseQueue::DatabaseQueue(const QString& path) : m_thread([this] { loop(); })
{
    try {
        std::promise<void> opened;
        auto done = opened.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([&] {
                try {
                    m_connection = std::make_unique<SqliteConnection>(path);
                    opened.set_value();
                } catch (...) {
                    opened.set_exception(std::current_exception());
                }
            });
        }
        m_wake.notify_one();
        done.get();
    } catch (...) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
        throw;
    }
}

DatabaseQueue::~DatabaseQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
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
    std::promise<void> finished;
    auto done = finished.get_future();
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back([&] {
            try {
                if (m_connection)
                    job(*m_connection);
                finished.set_value();
            } catch (...) {
                finished.set_exception(std::current_exception());
            }
        });
    }
    m_wake.notify_one();
    done.get();
}

void DatabaseQueue::runTransaction(SqliteConnection& connection, const char* begin, const std::function<void()>& body)
{
    connection.execute(begin);
    try {
        body();
        connection.execute("COMMIT");
    } catch (...) {
        try {
            connection.execute("ROLLBACK");
        } catch (const DatabaseError&) {
            // SQLite may already have rolled back on its own; the original error matters.
        }
        throw;
    }
}

} // namespace varnel
