#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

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
// those of its ended children). Looking never touches the child's files, so it may run on the
// main thread whatever disk the child waits on. A child whose counts can't be read (no process
// I/O accounting) never shows activity here; its output then counts alone.
class ChildActivity {
public:
    explicit ChildActivity(qint64 pid);
    // Whether the counts differ from the last look (the first look: whether they could be read).
    bool changed();

private:
    QByteArray m_path;
    qint64 m_bytes = -1;
};

// The bytes a process has read and written so far (rchar + wchar), or -1 when they can't be
// read.
qint64 transferredBytes(qint64 pid);

} // namespace stall_limit
} // namespace varnel
