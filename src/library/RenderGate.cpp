/*
 * Limits how many jobs run at once: acquire starts a job or queues it, and release starts the one
 * waiting longest. Each started job needs one release. Callbacks run on the calling thread after
 * the lock is dropped, so they may call the gate themselves.
 */
#include "library/RenderGate.h"

namespace varnel {

void RenderGate::acquire(std::function<void()> start)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_active >= m_limit) {
            m_waiting.push_back(std::move(start));
            return;
        }
        ++m_active;
    }
    start();
}

bool RenderGate::release()
{
    std::function<void()> next;
    bool prune = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_waiting.empty()) {
            next = std::move(m_waiting.front()); // the slot passes on; active stays
            m_waiting.pop_front();
        } else if (m_active > 0) {
            --m_active;
        }
        // Counts releases whether or not a job was waiting: with m_pruneEvery at 3, the third and
        // sixth calls return true.
        if (++m_completedSincePrune >= m_pruneEvery) {
            m_completedSincePrune = 0;
            prune = true;
        }
    }
    if (next)
        next();
    return prune;
}

int RenderGate::active() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

int RenderGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

} // namespace varnel
