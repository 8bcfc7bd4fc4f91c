#include "secure/VaultMoveThread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sched.h>

namespace varnel {

struct VaultMoveThread::Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> work;
    int unfinished = 0;        // queued or running
    bool threadRunning = false; // a thread serves the queue (until it finds it empty)
};

VaultMoveThread::VaultMoveThread()
    : m_queue(std::make_shared<Queue>())
{
}

VaultMoveThread::~VaultMoveThread()
{
    waitForDone(-1);
}

void VaultMoveThread::start(std::function<void()> work)
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->work.push_back(std::move(work));
    ++m_queue->unfinished;
    if (m_queue->threadRunning)
        return;
    m_queue->threadRunning = true;
    // Detached: it holds the queue itself, and a move that hangs in the kernel ends by itself
    // once its disk answers, whatever became of its owner meanwhile.
    std::thread([queue = m_queue] { serve(queue); }).detach();
}

void VaultMoveThread::serve(const std::shared_ptr<Queue>& queue)
{
    // Before the first file is opened. Should it fail, the work runs all the same, sharing the
    // program's table as any thread does.
    ::unshare(CLONE_FILES);
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->work.empty()) {
                queue->threadRunning = false;
                return; // the thread's own table goes with it
            }
            work = std::move(queue->work.front());
            queue->work.pop_front();
        }
        work();
        work = nullptr; // what it captured goes before it counts as done
        std::lock_guard lock(queue->mutex);
        --queue->unfinished;
        queue->idle.notify_all();
    }
}

bool VaultMoveThread::waitForDone(int timeoutMs)
{
    std::unique_lock lock(m_queue->mutex);
    const auto done = [this] { return m_queue->unfinished == 0; };
    if (timeoutMs < 0) {
        m_queue->idle.wait(lock, done);
        return true;
    }
    return m_queue->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

} // namespace varnel
