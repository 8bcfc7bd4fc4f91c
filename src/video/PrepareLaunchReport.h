#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdio>

namespace varnel {

class PrepareQueue;

// The "-prepare FOLDER" launch mode: 2 s after start() queues the folder (plain preparation)
// and from then on every 2 s prints "VARNEL-PREPARE <summary>" while there is work; once
// nothing waits, runs or is still being listed, it prints what couldn't be read ("VARNEL-PREPARE
// error: …" per missing or unreadable path, "VARNEL-PREPARE skipped N unreadable entries"),
// one "VARNEL-PREPARE done <file>: <state>" line per job and "VARNEL-PREPARE finished", and
// stops reporting. UTF-8 lines, flushed at every tick. The program goes on running
// afterwards. Main thread; the queue must outlive the report.
class PrepareLaunchReport final : public QObject {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 2000;
    static constexpr int kIntervalMs = 2000;

    // `out` is where the lines go (standard output in the program).
    PrepareLaunchReport(PrepareQueue& queue, FILE* out, QObject* parent = nullptr);

    // Queues `path` (relative to the working directory) after the start delay, then starts
    // the reports.
    void start(const QString& path);
    bool isReporting() const { return m_timer.isActive(); }
    // One tick (the timer's; tests call it).
    void report();

signals:
    // The path was handed to the queue and the reports have started.
    void queued();
    void finished();

private:
    void print(const QString& line);
    void printListingProblems();

    PrepareQueue& m_queue;
    FILE* m_out;
    QTimer m_startDelay;
    QTimer m_timer;
};

} // namespace varnel
