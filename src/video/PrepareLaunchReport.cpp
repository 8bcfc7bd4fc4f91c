/*
 * Runs one unattended preparation of a path and narrates it as text lines. start() arms a one-shot
 * timer; when that fires, the path goes to the queue and a repeating timer begins calling
 * report(), which reads the queue's state afresh at each tick instead of listening to its signals.
 * The tick that finds no active job and no pending listing prints the results and ends the
 * repeating timer.
 */
#include "video/PrepareLaunchReport.h"

#include "video/PrepareQueue.h"

#include <QDir>
#include <QFileInfo>

namespace varnel {

PrepareLaunchReport::PrepareLaunchReport(PrepareQueue& queue, FILE* out, QObject* parent)
    : QObject(parent)
    , m_queue(queue)
    , m_out(out)
{
    m_startDelay.setSingleShot(true);
    m_startDelay.setInterval(kStartDelayMs);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PrepareLaunchReport::report);
}

void PrepareLaunchReport::start(const QString& path)
{
    // Resolved now: the working directory is the one the program was started in.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Drops the connection made by an earlier start(), so a second call within the delay restarts
    // the wait and queues only the later path.
    m_startDelay.disconnect(this);
    connect(&m_startDelay, &QTimer::timeout, this, [this, absolute] {
        m_queue.enqueue({absolute}, false);
        m_timer.start();
        emit queued();
    });
    m_startDelay.start();
}

void PrepareLaunchReport::report()
{
    // summary() is empty both before the first job is queued and after the last one ends; the
    // pending listings tell the two apart.
    if (const auto summary = m_queue.summary()) {
        print(QStringLiteral("VARNEL-PREPARE ") + *summary);
    } else if (m_queue.hasPendingListings()) {
        // The folder is still being listed: nothing is queued yet, and nothing is finished.
        return;
    } else {
        printListingProblems();
        for (const PrepareQueue::Job& job : m_queue.jobs())
            print(QStringLiteral("VARNEL-PREPARE done ") + QFileInfo(job.url).fileName() + QStringLiteral(": ")
                  + PrepareQueue::describe(job.state));
        print(QStringLiteral("VARNEL-PREPARE finished"));
        // Stopped before finished() goes out, so a slot that asks isReporting() gets false.
        m_timer.stop();
        emit finished();
    }
    std::fflush(m_out);
}

void PrepareLaunchReport::printListingProblems()
{
    const PrepareQueue::ListingProblems& problems = m_queue.listingProblems();
    for (const QString& path : problems.missing)
        print(QStringLiteral("VARNEL-PREPARE error: ") + path + QStringLiteral(" doesn't exist"));
    for (const QString& path : problems.unreadable)
        print(QStringLiteral("VARNEL-PREPARE error: ") + path + QStringLiteral(" can't be read"));
    if (problems.skippedEntries > 0)
        print(QStringLiteral("VARNEL-PREPARE skipped ") + QString::number(problems.skippedEntries)
              + (problems.skippedEntries == 1 ? QStringLiteral(" unreadable entry") : QStringLiteral(" unreadable entries")));
}

void PrepareLaunchReport::print(const QString& line)
{
    // The length written is that of the encoded bytes, which a non-ASCII file name makes larger
    // than the QString's size.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
}

} // namespace varnel
