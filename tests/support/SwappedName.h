#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace varnel::test {

// A name that a racing program keeps relinking between a real file and a FIFO, every
// millisecond, while the code under test opens it. A reader that opens the name a second time
// after its check can then block on the FIFO for good; the hang guard frees it (opens the
// FIFO's write end and closes it again, so the reader sees an empty file) once one watched
// step has run for kHangLimit, and rescued() says that happened.
class SwappedName {
public:
    // Far beyond a check and a read of a small file; a reader that waits never gets done.
    static constexpr std::chrono::milliseconds kHangLimit{std::chrono::seconds(15)};

    // Starts swapping `name` (a link to a copy of `realFile`, beside it) and a FIFO made beside
    // it; returns once the name has been each of them at least once.
    SwappedName(QString name, const QString& realFile);
    // Stops swapping and leaves `name` as the real file.
    ~SwappedName();
    SwappedName(const SwappedName&) = delete;
    SwappedName& operator=(const SwappedName&) = delete;

    bool isValid() const { return m_valid; }
    const QString& name() const { return m_name; }

    // Runs `step` under the hang guard.
    template <typename Step>
    auto watched(Step step)
    {
        begin();
        struct End {
            SwappedName* swapped;
            ~End() { swapped->end(); }
        } end{this};
        return step();
    }
    bool rescued() const { return m_rescued.load(); }
    // How many times the name has been relinked so far.
    int swaps() const { return m_swaps.load(); }

private:
    void begin();
    void end();

    const QString m_name;
    QString m_real;
    QString m_fifo;
    QString m_spare;
    bool m_valid = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_rescued{false};
    std::atomic<int> m_swaps{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::chrono::steady_clock::time_point> m_stepStarted;
    std::thread m_swapper;
    std::thread m_guard;
};

} // namespace varnel::test
