#pragma once

#include "mediatools/Cancellation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace varnel {

// One HTTP Live Streaming conversion: ffmpeg turns a file the phone can't play into an event
// playlist of 6 s MPEG-TS segments in a folder of its own, which the server reads as the
// player asks. ffmpeg runs through FFmpegRunner (its own process group, killed at quit and
// with the session) and is never awaited: stop() only asks it to end. 90 s without a request
// stops the session (idleStopped). Main thread.
class HLSSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kSegmentSeconds = 6;
    static constexpr int kIdleMs = 90 * 1000;
    static constexpr int kMaxVideoHeight = 720;

    // `streamFolder` is the parent of every session's folder; `idleMs` how long the session
    // lives without a request. Starts nothing.
    HLSSession(const QString& path, double startSeconds, const QString& streamFolder, int idleMs = kIdleMs,
               QObject* parent = nullptr);
    ~HLSSession() override;

    QString id() const { return m_id; }
    QString path() const { return m_path; }
    QString directory() const { return m_directory; }

    // Creates the folder, launches `ffmpeg` and arms the idle timer. A folder or launch failure
    // is not reported: the playlist just never appears.
    void start(const QString& ffmpeg);
    void resetIdleTimer();
    // Cancels ffmpeg's run (SIGTERM to its group now, SIGKILL when the session is destroyed
    // first) and deletes the folder. Returns at once; harmless twice.
    void stop();

    // The argument lists, start time only above 1 s; "-protocol_whitelist file" keeps a
    // crafted source from making ffmpeg open anything but files.
    static QStringList videoArguments(const QString& source, const QString& playlist, const QString& segments,
                                      double startSeconds, int maxHeight);
    static QStringList audioArguments(const QString& source, const QString& playlist, const QString& segments,
                                      double startSeconds);

signals:
    void idleStopped();

private:
    QString m_id;
    QString m_path;
    double m_startSeconds;
    QString m_directory;
    int m_idleMs;
    CancellationPtr m_cancellation; // of the running conversion; null before start()
    QTimer m_idleTimer;
};

} // namespace varnel
