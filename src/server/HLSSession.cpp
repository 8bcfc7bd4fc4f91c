#include "server/HLSSession.h"

#include "library/AudioDecodeTier.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/ToolProcess.h"

#include <QDir>
#include <QFuture>
#include <QUuid>

namespace varnel {

namespace {

QStringList startArguments(double startSeconds)
{
    if (!(startSeconds > 1))
        return {};
    return {QStringLiteral("-ss"), QString::asprintf("%.3f", startSeconds)};
}

// Demuxers that read other files or addresses by what the file says: given a crafted file in a
// served folder they would stream whatever it names.
const QStringList kListFormats{"hls", "applehttp", "concat", "dash", "imf", "sdp", "rtsp", "rtp"};

} // namespace

HLSSession::HLSSession(const QString& path, double startSeconds, const QString& streamFolder, int idleMs,
                       QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().left(12))
    , m_path(path)
    , m_startSeconds(startSeconds)
    , m_directory(streamFolder + u'/' + m_id)
    , m_idleMs(idleMs)
{
    m_idleTimer.setSingleShot(true);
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
    ToolProcess::capture(ffprobe, probeArguments(m_path), ToolPriority::userInitiated)
        .then(this, [this, ffmpeg](const std::optional<QByteArray>& output) {
            if (m_stopped)
                return;
            const std::optional<QString> format = output ? inputFormat(*output) : std::nullopt;
            if (!format) {
                fail();
                return;
            }
            convert(ffmpeg, *format);
        });
}

void HLSSession::convert(const QString& ffmpeg, const QString& inputFormat)
{
    const QString playlist = m_directory + QStringLiteral("/index.m3u8");
    const QString segments = m_directory + QStringLiteral("/seg%04d.ts");
    const bool isVideo = decode_tier::isVideo(decode_tier::forPath(m_path));
    const QStringList arguments = isVideo
        ? videoArguments(m_path, inputFormat, playlist, segments, m_startSeconds, kMaxVideoHeight)
        : audioArguments(m_path, inputFormat, playlist, segments, m_startSeconds);
    m_cancellation = Cancellation::make();
    // The run belongs to this session, so destroying the session kills the conversion. A
    // conversion that fails leaves the player nothing more to fetch: the session says so.
    FFmpegRunner::run(ffmpeg, arguments, 0, {},
                      [this](const FFmpegRunner::Outcome& outcome) {
                          if (outcome.status == FFmpegRunner::Outcome::Status::Failed)
                              fail();
                      },
                      m_cancellation, this);
}

void HLSSession::fail()
{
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
    m_stopped = true;
    m_idleTimer.stop();
    if (m_cancellation)
        m_cancellation->cancel();
    QDir(m_directory).removeRecursively();
}

QStringList HLSSession::probeArguments(const QString& source)
{
    return {"-v", "error", "-protocol_whitelist", "file", "-show_entries", "format=format_name",
            "-of", "default=noprint_wrappers=1:nokey=1", source};
}

std::optional<QString> HLSSession::inputFormat(const QByteArray& probeOutput)
{
    // ffprobe names a demuxer by all its names at once ("matroska,webm"); "-f" takes any one.
    const QStringList names = QString::fromUtf8(probeOutput).trimmed().split(u',', Qt::SkipEmptyParts);
    if (names.isEmpty())
        return std::nullopt;
    for (const QString& name : names) {
        if (kListFormats.contains(name.trimmed()))
            return std::nullopt;
    }
    return names.first().trimmed();
}

QStringList HLSSession::videoArguments(const QString& source, const QString& inputFormat, const QString& playlist,
                                       const QString& segments, double startSeconds, int maxHeight)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-nostdin")};
    arguments << startArguments(startSeconds);
    arguments << QStringList{"-f", inputFormat, "-protocol_whitelist", "file", "-i", source,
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

QStringList HLSSession::audioArguments(const QString& source, const QString& inputFormat, const QString& playlist,
                                       const QString& segments, double startSeconds)
{
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-nostdin")};
    arguments << startArguments(startSeconds);
    arguments << QStringList{"-f", inputFormat, "-protocol_whitelist", "file", "-i", source, "-vn",
                             "-c:a", "aac", "-ac", "2", "-b:a", "192k",
                             "-f", "hls", "-hls_time", QString::number(kSegmentSeconds),
                             "-hls_playlist_type", "event",
                             "-hls_segment_filename", segments, playlist};
    return arguments;
}

} // namespace varnel
