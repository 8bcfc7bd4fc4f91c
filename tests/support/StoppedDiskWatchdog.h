#pragma once

#include "support/StoppedMount.h"

#include <QByteArray>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <thread>

#include <sys/stat.h>

namespace varnel::test {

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
