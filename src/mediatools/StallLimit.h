#pragma once

#include <QString>

#include <chrono>

namespace varnel {

// How long a tool child may go without making progress before it is stopped: no new progress
// output and no change to the file it writes (or, for a read, no new output bytes). A child
// stuck in an open or a read that never returns would otherwise hold its run for good; a long
// run that keeps writing is never stopped by it. Any thread.
namespace stall_limit {

// Generous: a run that writes nothing for a whole minute is stuck, not slow (a seek or a
// "+faststart" pass over a large file still writes, or reports, well within it).
inline constexpr std::chrono::milliseconds kDefault{std::chrono::seconds(60)};

std::chrono::milliseconds current();
// For tests: a short limit; `kDefault` again puts it back.
void set(std::chrono::milliseconds limit);

// "<tool file name> stopped making progress and was stopped."
QString stoppedText(const QString& tool);

// The file a run writes, watched for progress: its size and modification time.
class WrittenFile {
public:
    // An empty path watches nothing.
    explicit WrittenFile(QString path);
    // Whether the file's size or modification time differs from the last look (or the first
    // look finds it).
    bool changed();

private:
    QString m_path;
    qint64 m_size = -1;
    qint64 m_modifiedNs = -1;
};

} // namespace stall_limit
} // namespace varnel
