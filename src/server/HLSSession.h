#pragma once

#include "mediatools/Cancellation.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace varnel {

// One HTTP Live Streaming conversion: ffmpeg turns a file the phone can't play into an event
// playlist of 6 s MPEG-TS segments in a folder of its own, which the server reads as the
// player asks. ffprobe first names the file's container; ffmpeg then reads the file with
// exactly that demuxer, and a playlist or list format (which would have ffmpeg open the files
// it names) is refused. ffmpeg runs through FFmpegRunner (its own process group, killed at
// quit and with the session) and is never awaited: stop() only asks it to end. A refused
// source or an ffmpeg that fails ends the session as failed (hasFailed). 90 s without a
// request stops the session (idleStopped). Main thread.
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

    // Creates the folder, arms the idle timer, probes the source with `ffprobe` and then
    // launches `ffmpeg`. A refused or unreadable source, or a conversion that fails, marks the
    // session failed.
    void start(const QString& ffmpeg, const QString& ffprobe);
    // The conversion can no longer give a playable stream.
    bool hasFailed() const { return m_failed; }
    void resetIdleTimer();
    // Cancels ffmpeg's run (SIGTERM to its group now, SIGKILL when the session is destroyed
    // first) and deletes the folder. Returns at once; harmless twice.
    void stop();

    // The ffprobe arguments that print the source's container format, and the demuxer to read
    // the source with from what they printed: the first of its names, or none for a playlist
    // or list format (hls, concat, dash, imf, sdp and the like) or an empty answer.
    static QStringList probeArguments(const QString& source);
    static std::optional<QString> inputFormat(const QByteArray& probeOutput);

    // The argument lists, start time only above 1 s. `inputFormat` is forced with "-f", and
    // "-protocol_whitelist file" keeps ffmpeg from opening anything but files. The picture is
    // scaled to at most `maxHeight` lines with both sides even, as yuv420p needs.
    static QStringList videoArguments(const QString& source, const QString& inputFormat, const QString& playlist,
                                      const QString& segments, double startSeconds, int maxHeight);
    static QStringList audioArguments(const QString& source, const QString& inputFormat, const QString& playlist,
                                      const QString& segments, double startSeconds);

signals:
    void idleStopped();

private:
    void convert(const QString& ffmpeg, const QString& inputFormat);
    void fail();

    QString m_id;
    QString m_path;
    double m_startSeconds;
    QString m_directory;
    int m_idleMs;
    CancellationPtr m_cancellation; // of the running conversion; null before it launches
    QTimer m_idleTimer;
    bool m_stopped = false;
    bool m_failed = false;
};

} // namespace varnel
