#pragma once

#include "mediatools/Cancellation.h"
#include "mediatools/OpenedFile.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace varnel {

// One HTTP Live Streaming conversion: ffmpeg turns a file the phone can't play into an event
// playlist of 6 s MPEG-TS segments in a folder of its own, which the server reads as the
// player asks. ffprobe and ffmpeg read the file the server opened and checked, through its
// descriptor ("/dev/fd/<n>"), never by its name, which may point elsewhere by then; the media
// tools' input guard refuses a playlist or list format and pins the demuxer. ffmpeg runs
// through FFmpegRunner (its own process group, killed at quit and with the session) and is
// never awaited: stop() only asks it to end. A refused source, an ffmpeg that fails, or one
// that ends with a stream that isn't whole (OutputCheck::hlsProblem: an empty or cut playlist,
// a missing or cut segment) ends the session as failed (hasFailed). 90 s without a request
// stops the session (idleStopped).
// Main thread.
class HLSSession : public QObject {
    Q_OBJECT
public:
    static constexpr int kSegmentSeconds = 6;
    static constexpr int kIdleMs = 90 * 1000;
    static constexpr int kMaxVideoHeight = 720;

    // `path` is the source's name (its extension says video or audio), `source` the file
    // opened by that name and checked; the session holds it until it is destroyed.
    // `streamFolder` is the parent of every session's folder; `idleMs` how long the session
    // lives without a request. Starts nothing.
    HLSSession(const QString& path, OpenedFilePtr source, double startSeconds, const QString& streamFolder,
               int idleMs = kIdleMs, QObject* parent = nullptr);
    ~HLSSession() override;

    QString id() const { return m_id; }
    QString path() const { return m_path; }
    QString directory() const { return m_directory; }

    // Creates the folder, arms the idle timer and converts the source with `ffmpeg` behind
    // the input guard (with `ffprobe`). A refused or unreadable source, or a conversion that
    // fails or leaves a stream that isn't whole, marks the session failed.
    void start(const QString& ffmpeg, const QString& ffprobe);
    // The conversion can no longer give a playable stream.
    bool hasFailed() const { return m_failed; }
    void resetIdleTimer();
    // Cancels ffmpeg's run (SIGTERM to its group now, SIGKILL when the session is destroyed
    // first) and deletes the folder. Returns at once; harmless twice.
    void stop();

    // The argument lists, start time only above 1 s; the guard adds the source's demuxer.
    // "-protocol_whitelist file" keeps ffmpeg from opening anything but files. The picture is
    // scaled to at most `maxHeight` lines with both sides even, as yuv420p needs.
    static QStringList videoArguments(const QString& source, const QString& playlist, const QString& segments,
                                      double startSeconds, int maxHeight);
    static QStringList audioArguments(const QString& source, const QString& playlist, const QString& segments,
                                      double startSeconds);

signals:
    void idleStopped();

private:
    void fail();
    // Reads the finished stream back on a worker; fails the session when it isn't whole.
    void checkStream(const QString& playlist);

    QString m_id;
    QString m_path;
    OpenedFilePtr m_source;
    double m_startSeconds;
    QString m_directory;
    int m_idleMs;
    CancellationPtr m_cancellation; // of the running conversion; null before it launches
    QTimer m_idleTimer;
    bool m_stopped = false;
    bool m_failed = false;
};

} // namespace varnel
