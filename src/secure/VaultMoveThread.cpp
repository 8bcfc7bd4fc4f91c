#include "secure/VaultMoveThread.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

namespace varnel {
namespace {

// Closes this thread's copies of the program's connections (sockets), which a move never uses:
// a copy would keep a connection open after the program closes it (a phone's request the
// server has answered would not see its end until the move ends). Files and other descriptors
// stay: closing a copy of a file on a disk that stopped answering would wait on that disk, and
// the event wake-ups the work posts through must keep meaning what they mean.
void closeCopiesOfConnections()
{
    DIR* listing = ::opendir("/proc/thread-self/fd");
    if (!listing)
        return;
    const int own = ::dirfd(listing);
    std::vector<int> connections;
    while (const dirent* entry = ::readdir(listing)) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || descriptor <= STDERR_FILENO || descriptor == own)
            continue;
        char target[64] = {};
        const ssize_t length = ::readlinkat(own, entry->d_name, target, sizeof target - 1);
        if (length > 0 && std::string_view(target, static_cast<size_t>(length)).starts_with("socket:"))
            connections.push_back(static_cast<int>(descriptor));
    }
    ::closedir(listing);
    for (const int descriptor : connections)
        ::close(descriptor);
}

} // namespace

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
    if (::unshare(CLONE_FILES) == 0)
        closeCopiesOfConnections();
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
