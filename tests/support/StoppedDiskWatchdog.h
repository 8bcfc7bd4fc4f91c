#pragma once

#include "support/StoppedMount.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace varnel::test {

// Lets the stopped process `pid` (a gocryptfs serving a disk, the test's or the program's own)
// run again after `limit` unless this goes first, so code that waits on that disk makes the test
// fail rather than hang. From a thread of its own: the main thread may be the one held.
class ResumeAfter {
public:
    explicit ResumeAfter(qint64 pid, std::chrono::seconds limit = std::chrono::seconds(30))
        : m_thread([this, pid, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_ended.wait_for(lock, limit, [this] { return m_finished; }))
                ::kill(pid_t(pid), SIGCONT);
        })
    {
    }
    ~ResumeAfter()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    ResumeAfter(const ResumeAfter&) = delete;
    ResumeAfter& operator=(const ResumeAfter&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_finished = false;
    std::thread m_thread;
};

// Stops `mount` and lets it answer again after `limit` unless this goes first: code that does
// wait on the stopped disk then ends the test (and shows in the heartbeat) instead of hanging it.
class StoppedDiskWatchdog {
public:
    explicit StoppedDiskWatchdog(GocryptfsMount& mount, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_mount(mount)
    {
        m_stopped = mount.stop();
        m_thread = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_finished.wait_for(lock, limit, [this] { return m_done; }))
                m_mount.resume();
        });
    }
    ~StoppedDiskWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_finished.notify_all();
        m_thread.join();
        m_mount.resume();
    }
    StoppedDiskWatchdog(const StoppedDiskWatchdog&) = delete;
    StoppedDiskWatchdog& operator=(const StoppedDiskWatchdog&) = delete;

    bool stopped() const { return m_stopped; }

    // Waits until a look at `path` really waits for the stopped disk: the kernel answers from
    // its caches for a moment after the last look. Each probe that does wait is left to end
    // when the disk answers again.
    static bool waitUntilBlocked(const QString& path)
    {
        const QByteArray native = QFile::encodeName(path);
        for (int attempt = 0; attempt < 300; ++attempt) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            std::thread([native, answered] {
                struct stat info {};
                ::stat(native.constData(), &info);
                *answered = true;
            }).detach();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!*answered)
                return true;
        }
        return false;
    }

private:
    GocryptfsMount& m_mount;
    bool m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

} // namespace varnel::test
