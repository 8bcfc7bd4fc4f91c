#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace varnel {

// Lets at most `limit` thumbnail renders hold a decoder at once, first come first served,
// without blocking a thread: a caller that finds every slot taken is queued and started by
// the release that frees a slot. Every `pruneEvery`-th release answers true, the signal to trim
// the disk cache. Thread-safe; its operations run one at a time.
class RenderGate {
public:
    explicit RenderGate(int limit = 3, int pruneEvery = 25) : m_limit(limit), m_pruneEvery(pruneEvery) {}

    // Runs `start` now (on the calling thread) when a slot is free, otherwise later, on the
    // thread of the release that hands it the slot.
    void acquire(std::function<void()> start);
    // Gives a slot back (to the first waiter, if any). True when the disk cache is to be
    // trimmed now.
    bool release();

    int active() const;
    int waiting() const;

private:
    const int m_limit;
    const int m_pruneEvery;
    mutable std::mutex m_mutex;
    int m_active = 0;
    int m_completedSincePrune = 0;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace varnel
