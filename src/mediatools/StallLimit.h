#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>

namespace varnel {

// How long a tool child may go without making progress before it is stopped: no new progress
// output and no byte read or written (its input read, its output file written, a line printed).
// A child stuck in an open or a read that never returns would otherwise hold its run for good;
// a long run that keeps reading or writing is never stopped by it, even one that prints nothing
// until its end (ffprobe counting packets). Any thread.
namespace stall_limit {

// Generous: a run that reads and writes nothing for a whole minute is stuck, not slow.
inline constexpr std::chrono::milliseconds kDefault{std::chrono::seconds(60)};

// For tests of the whole program: a limit in milliseconds that replaces kDefault at start.
inline constexpr const char* kTestLimitVariable = "VARNEL_TEST_STALL_LIMIT_MS";

std::chrono::milliseconds current();
// For tests: a short limit; `kDefault` again puts it back.
void set(std::chrono::milliseconds limit);

// "<tool file name> stopped making progress and was stopped."
QString stoppedText(const QString& tool);

// A running child's reads and writes, watched for progress: the bytes the kernel counts for it
// ("rchar" and "wchar" in /proc/<pid>/io: every read and write call, on any file or pipe, with
// those of its ended children). That never touches the child's files; but the kernel answers it
// only once the child is through exec, and exec closes the descriptors the child doesn't inherit,
// which waits while the disk of one doesn't answer. So the counts are read on a worker nobody
// waits for, and each look reports what the last finished read found: a look never blocks, and
// a child whose counts can't be read (no process I/O accounting, or stuck in exec) shows no
// activity here; its output then counts alone. Any thread; one object per thread.
class ChildActivity {
public:
    explicit ChildActivity(qint64 pid);
    // Whether the counts found since the last look differ from those seen then (a first look
    // asks for them and reports nothing).
    bool changed();

private:
    struct Counts;
    std::shared_ptr<Counts> m_counts;
    qint64 m_seen = -1;
};

// A worker whose caller bounds it by its progress (MediaInputGuard's input check) is given a
// clock of its last progress; the tool children it runs move the clock on as they make progress
// themselves (they are watched for stalls of their own), so only time spent waiting on the disk
// in the worker's own calls counts against the bound. Any thread.
using ProgressClock = std::shared_ptr<std::atomic<qint64>>; // steady milliseconds of the last progress
qint64 steadyNowMs();
// The calling thread's clock from now on; none stops it.
void watchThread(ProgressClock clock);
// Moves the calling thread's clock, if it has one, to now.
void noteProgress();

// The bytes a process has read and written so far (rchar + wchar), or -1 when they can't be
// read. Blocks while the process is in exec.
qint64 transferredBytes(qint64 pid);

} // namespace stall_limit
} // namespace varnel
