/*
 * Drives one conversion through callbacks: start() launches it and returns, and the outcome leads
 * either to fail() or to a check of the finished playlist, which may itself end in fail(). The
 * session's folder is the shared state: start() creates it, the conversion writes into it, and
 * both fail() and stop() delete it. m_stopped tells a deliberate end from a failure, so an outcome
 * that arrives after stop() isn't recorded as one.
 */
#include "server/HLSSession.h"

#include "library/AudioDecodeTier.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/OutputCheck.h"

#include <QDir>
#include <QFuture>
#include <QUuid>

namespace varnel {

namespace {

QStringList startArguments(double startSeconds)
{
    // Written as a negation so that NaN also gives no seek: every comparison with NaN is false.
    if (!(startSeconds > 1))
        return {};
    return {QStringLiteral("-ss"), QString::asprintf("%.3f", startSeconds)};
}

} // namespace

// m_directory is built from m_id, so m_id must stay declared before it: members are initialised in
// declaration order.
HLSSession::HLSSession(const QString& path, OpenedFilePtr source, double startSeconds, const QString& streamFolder,
                       int idleMs, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(12))
    , m_path(path)
    , m_source(std::move(source))
    , m_startSeconds(startSeconds)
    , m_directory(streamFolder + u'/' + m_id)
    , m_idleMs(idleMs)
{
    m_idleTimer.setSingleShot(true);
    // The folder is already gone when listeners hear idleStopped.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        stop();
        emit idleStopped();
    });
}

HLSSession::~HLSSession()
{
    stop();
}

void HLSSession::start(const QString& ffmpeg, const QString& ffprobe)
{
    QDir().mkpath(m_directory);
    resetIdleTimer();
    const QString source = m_source->path();
    const QString playlist = m_directory + QStringLiteral("/index.m3u8");
    const QString segments = m_directory + QStringLiteral("/seg%04d.ts");
    // The kind is read from m_path, since the descriptor path given to ffmpeg has no extension to
    // judge by.
    const bool isVideo = decode_tier::isVideo(decode_tier::forPath(m_path));
    const QStringList arguments = isVideo
        ? videoArguments(source, playlist, segments, m_startSeconds, kMaxVideoHeight)
        : audioArguments(source, playlist, segments, m_startSeconds);
    m_cancellation = Cancellation::make();
    // The run belongs to this session, so destroying the session kills the conversion. A
    // refused source, or a conversion that fails, leaves the player nothing more to fetch:
    // the session says so.
    MediaInputGuard::runFFmpeg(ffmpeg, arguments, 0, {},
                               [this, playlist](const FFmpegRunner::Outcome& outcome) {
                                   // An outcome that is neither failed nor succeeded changes
                                   // nothing here.
                                   if (outcome.status == FFmpegRunner::Outcome::Status::Failed)
                                       fail();
                                   else if (outcome.succeeded())
                                       checkStream(playlist);
                               },
                               m_cancellation, this, ffprobe);
}

void HLSSession::checkStream(const QString& playlist)
{
    // ffmpeg may end with status 0 and an empty or cut stream when the disk filled: the
    // playlist must end and list its segments whole, or the player is told it failed.
    OutputCheck::checkHls(playlist, [this](const std::optional<OutputCheck::Problem>& problem) {
        if (problem)
            fail();
    }, this);
}

void HLSSession::fail()
{
    // stop() has already deleted the folder, and a result that comes in afterwards must not turn a
    // stopped session into a failed one.
    if (m_stopped)
        return;
    m_failed = true;
    QDir(m_directory).removeRecursively();
}

void HLSSession::resetIdleTimer()
{
    m_idleTimer.start(m_idleMs);
}

void HLSSession::stop()
{
    // Set before the cancel, so that whatever the cancelled run still reports finds the session
    // stopped and fail() returns early.
    m_stopped = true;
    m_idleTimer.stop();
    if (m_cancellation)
        m_cancellation->cancel();
    QDir(m_directory).removeRecursively();
}

QStringList HLSSession::videoArguments(const QString& source, const QString& playlist, const QString& segments,
                                       double startSeconds, int maxHeight)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-nostdin")};
    arguments << startArguments(startSeconds);
    // The seek stands before "-i", so it applies to the input. The "?" in each map lets a source
    // without that stream through. Key frames are forced at 0, 6, 12 s and so on, because a
    // segment can only be cut at one. Halving, truncating and doubling keeps the height even: 1080
    // lines become 720, 481 become 480. The inner quotes keep the comma in min() from ending the
    // filter.
    arguments << QStringList{"-protocol_whitelist", "file", "-i", source,
                             "-map", "0:v:0?", "-map", "0:a:0?",
                             "-c:v", "libx264", "-preset", "veryfast", "-b:v", "3500k",
                             "-force_key_frames", QStringLiteral("expr:gte(t,n_forced*%1)").arg(kSegmentSeconds),
                             "-vf", QStringLiteral("scale=-2:'2*trunc(min(%1,ih)/2)'").arg(maxHeight),
                             "-pix_fmt", "yuv420p",
                             "-c:a", "aac", "-ac", "2", "-b:a", "160k",
                             "-f", "hls", "-hls_time", QString::number(kSegmentSeconds),
                             "-hls_playlist_type", "event", "-hls_flags", "independent_segments",
                             "-hls_segment_filename", segments, playlist};
    return arguments;
}

QStringList HLSSession::audioArguments(const QString& source, const QString& playlist, const QString& segments,
                                       double startSeconds)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-nostdin")};
    arguments << startArguments(startSeconds);
    // "-vn" leaves out pictures, such as cover art stored as a video stream.
    arguments << QStringList{"-protocol_whitelist", "file", "-i", source, "-vn",
                             "-c:a", "aac", "-ac", "2", "-b:a", "192k",
                             "-f", "hls", "-hls_time", QString::number(kSegmentSeconds),
                             "-hls_playlist_type", "event",
                             "-hls_segment_filename", segments, playlist};
    return arguments;
}

} // namespace varnel
