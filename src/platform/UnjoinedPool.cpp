#include "platform/UnjoinedPool.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace varnel::unjoined_pool {

using Clock = std::chrono::steady_clock;

// What the watch knows of a pool; shared with its running tasks.
struct PoolState {
    QThreadPool* threads = nullptr;
    int running = 0;   // tasks inside their work
    int setAside = 0;  // of those, the ones that no longer count toward the limit
};

namespace {

// A task inside its work, as the watch sees it.
struct RunningTask {
    PoolState* pool = nullptr;
    clockid_t processorClock{};
    std::chrono::nanoseconds processorSeen{};
    Clock::time_point nextLook;
    bool setAside = false;
};

std::chrono::nanoseconds processorTime(clockid_t clock)
{
    timespec now{};
    if (::clock_gettime(clock, &now) != 0)
        return {};
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

constexpr Clock::duration kGrace = std::chrono::milliseconds(kGraceMs);
// A task whose thread was on the processor this much of the last grace is working, not waiting.
constexpr std::chrono::nanoseconds kWorkingShare = std::chrono::milliseconds(kGraceMs) / 10;

// One thread for every pool: it wakes when a task's grace ends, and touches no disk. It and its
// state live for the whole process, so nothing waits for it at exit.
class Watch {
public:
    static Watch& shared()
    {
        static auto* watch = new Watch();
        return *watch;
    }

    std::mutex mutex;

    std::list<RunningTask>::iterator enter(PoolState& pool)
    {
        RunningTask task;
        task.pool = &pool;
        if (::pthread_getcpuclockid(::pthread_self(), &task.processorClock) == 0)
            task.processorSeen = processorTime(task.processorClock);
        task.nextLook = Clock::now() + kGrace;
        std::lock_guard lock(mutex);
        ++pool.running;
        m_tasks.push_back(task);
        if (!m_thread) {
            m_thread = true;
            std::thread([this] { watch(); }).detach();
        }
        m_changed.notify_one();
        return std::prev(m_tasks.end());
    }

    void leave(std::list<RunningTask>::iterator task)
    {
        std::lock_guard lock(mutex);
        PoolState& pool = *task->pool;
        --pool.running;
        if (task->setAside) {
            --pool.setAside;
            // Counts toward the limit again for the moment its thread goes back to the pool.
            pool.threads->reserveThread();
        }
        m_tasks.erase(task);
    }

private:
    Watch() = default;

    void watch()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            const auto now = Clock::now();
            auto wake = Clock::time_point::max();
            for (RunningTask& task : m_tasks) {
                if (task.setAside)
                    continue;
                if (task.nextLook <= now)
                    look(task, now);
                if (!task.setAside)
                    wake = std::min(wake, task.nextLook);
            }
            if (wake == Clock::time_point::max())
                m_changed.wait(lock);
            else
                m_changed.wait_until(lock, wake);
        }
    }

    // Under the lock, so a task set aside is still running when its pool learns of it.
    static void look(RunningTask& task, Clock::time_point now)
    {
        const std::chrono::nanoseconds processor = processorTime(task.processorClock);
        const bool working = processor - task.processorSeen >= kWorkingShare;
        task.processorSeen = processor;
        task.nextLook = now + kGrace;
        if (working || task.pool->setAside >= kMaxSetAside)
            return;
        task.setAside = true;
        ++task.pool->setAside;
        // Raises the pool's room by one and starts what waits (Qt's "thread goes to sleep").
        task.pool->threads->releaseThread();
    }

    std::list<RunningTask> m_tasks;
    std::condition_variable m_changed;
    bool m_thread = false;
};

// The task's stay in its work, seen by the watch.
class Running {
public:
    explicit Running(PoolState& pool) : m_task(Watch::shared().enter(pool)) {}
    ~Running() { Watch::shared().leave(m_task); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    std::list<RunningTask>::iterator m_task;
};

// Pools abandoned while busy; reachable for the whole process, so they are neither waited for
// at exit nor counted as leaks.
struct Abandoned {
    std::mutex mutex;
    std::vector<Pool*> pools;
};

Abandoned& abandoned()
{
    static auto* held = new Abandoned();
    return *held;
}

} // namespace

Pool::Pool(const QString& name, int maxThreads) : m_threads(new QThreadPool()), m_state(std::make_shared<PoolState>())
{
    m_threads->setObjectName(name);
    m_threads->setMaxThreadCount(std::max(1, maxThreads));
    m_state->threads = m_threads;
}

Pool::~Pool()
{
    delete m_threads;
}

void Pool::start(std::function<void()> work)
{
    m_threads->start([state = m_state, work = std::move(work)] {
        const Running running(*state);
        work();
    });
}

int Pool::maxThreadCount() const
{
    return m_threads->maxThreadCount();
}

void Pool::setMaxThreadCount(int maxThreads)
{
    m_threads->setMaxThreadCount(std::max(1, maxThreads));
}

void Pool::setThreadPriority(QThread::Priority priority)
{
    m_threads->setThreadPriority(priority);
}

int Pool::activeThreadCount() const
{
    std::lock_guard lock(Watch::shared().mutex);
    return m_state->running;
}

bool Pool::waitForDone(int msecs)
{
    return m_threads->waitForDone(msecs);
}

void Pool::clear()
{
    m_threads->clear();
}

Pool* make(const QString& name, int maxThreads)
{
    return new Pool(name, maxThreads);
}

namespace {

// Neither queued nor running work: Qt's own count and the watch's agree (a set-aside task
// counts no more in Qt's).
bool idle(Pool* pool)
{
    return pool->activeThreadCount() == 0 && pool->waitForDone(0);
}

} // namespace

void abandon(Pool* pool)
{
    pool->clear();
    Abandoned& held = abandoned();
    std::lock_guard lock(held.mutex);
    // Pools abandoned earlier whose work has ended since go now.
    std::erase_if(held.pools, [](Pool* earlier) {
        if (!idle(earlier))
            return false;
        delete earlier;
        return true;
    });
    if (idle(pool))
        delete pool;
    else
        held.pools.push_back(pool);
}

} // namespace varnel::unjoined_pool
