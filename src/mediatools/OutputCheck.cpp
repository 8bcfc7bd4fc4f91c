#include "mediatools/OutputCheck.h"

#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

namespace varnel {
namespace {

// Less free space than this after a run that left its output cut: the disk filled. A write
// that fails for want of space leaves less than one block free.
constexpr qint64 kFullDiskMarginBytes = 1024 * 1024;
// The MPEG-TS packet: a segment is a whole number of them, each opening with the sync byte.
constexpr qint64 kTransportPacketBytes = 188;
constexpr char kTransportSyncByte = 0x47;

const ToolJobBounds kReadBounds{ToolJobBounds::kWholeFileTimeLimit, {}};

// Whether the file system that holds `path` has (next to) no space left for this process.
bool fileSystemFull(const QString& path)
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &status) != 0)
        return false;
    // The superuser may also fill the blocks kept back for it.
    const auto freeBlocks = ::geteuid() == 0 ? status.f_bfree : status.f_bavail;
    return qint64(freeBlocks) * qint64(status.f_frsize) < kFullDiskMarginBytes;
}

OutputCheck::Problem problemAt(const QString& output, OutputCheck::Problem::Kind kind, const QString& text)
{
    if (fileSystemFull(output))
        return {kind, true, OutputCheck::fullDiskText()};
    return {kind, false, text};
}

QString seconds(double value)
{
    return QString::number(value, 'f', 1);
}

bool isCaf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "caff";
}

// One line of ffprobe's compact output: its section ("packet", "stream") and its values by key.
struct CompactLine {
    QByteArray section;
    QHash<QByteArray, QByteArray> values;
};

CompactLine compactLine(const QByteArray& line)
{
    const QList<QByteArray> fields = line.trimmed().split('|');
    CompactLine parsed{fields.value(0), {}};
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const qsizetype equals = fields[i].indexOf('=');
        if (equals > 0)
            parsed.values.insert(fields[i].left(equals), fields[i].mid(equals + 1));
    }
    return parsed;
}

} // namespace

double OutputCheck::leastFor(double expectedSeconds)
{
    if (!(expectedSeconds > 0))
        return 0;
    return std::max(0.0, expectedSeconds - std::max(0.5, expectedSeconds * 0.01));
}

OutputCheck::Expected OutputCheck::copyOf(const Measured& source)
{
    return {std::max(0.0, source.seconds - kCopyToleranceSeconds), source.audio, source.video};
}

QString OutputCheck::fullDiskText()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

std::optional<OutputCheck::Measured> OutputCheck::measureBlocking(const QString& ffprobe, const QString& file)
{
    const std::optional<QString> format = MediaInputGuard::formatBlocking(ffprobe, file);
    if (!format)
        return std::nullopt;
    // One pass over the file: every packet's stream, start and length, then the streams.
    const std::optional<QByteArray> output = ToolProcess::captureBlocking(
        ffprobe,
        {"-v", "error", "-show_entries",
         "stream=index,codec_type:stream_disposition=attached_pic:packet=stream_index,pts_time,duration_time", "-of",
         "compact", "-f", *format, file},
        ToolProcess::ExitRule::requireSuccess, kReadBounds);
    if (!output)
        return std::nullopt;
    struct Packet {
        int stream;
        double start;
        double end;
    };
    QList<Packet> packets;
    QSet<int> timed; // the sound and picture streams, whose packets give the length
    Measured measured;
    for (const QByteArray& raw : output->split('\n')) {
        const CompactLine line = compactLine(raw);
        if (line.section == "packet") {
            bool hasIndex = false;
            bool hasStart = false;
            const int index = line.values.value("stream_index").toInt(&hasIndex);
            const double start = line.values.value("pts_time").toDouble(&hasStart);
            bool hasLength = false;
            const double length = line.values.value("duration_time").toDouble(&hasLength);
            if (hasIndex && hasStart)
                packets.append({index, start, start + (hasLength ? length : 0)});
        } else if (line.section == "stream") {
            const QByteArray type = line.values.value("codec_type");
            const bool audio = type == "audio";
            const bool video = type == "video" && line.values.value("disposition:attached_pic") != "1";
            measured.audio = measured.audio || audio;
            measured.video = measured.video || video;
            if (audio || video)
                timed.insert(line.values.value("index").toInt());
        }
    }
    // From the earliest start to the latest end of them all: a copied picture stream may lose
    // its frames before the first key frame, and the sound may end before the picture.
    double first = std::numeric_limits<double>::infinity();
    double last = -std::numeric_limits<double>::infinity();
    for (const Packet& packet : std::as_const(packets)) {
        if (!timed.contains(packet.stream))
            continue;
        first = std::min(first, packet.start);
        last = std::max(last, packet.end);
    }
    measured.seconds = last >= first ? last - first : 0;
    return measured;
}

std::optional<OutputCheck::Problem> OutputCheck::problemBlocking(const QString& ffprobe, const QString& output,
                                                                 const Expected& expected)
{
    using Kind = Problem::Kind;
    const QFileInfo info(output);
    if (!info.isFile() || info.size() == 0)
        return problemAt(output, Kind::Unreadable, QStringLiteral("ffmpeg wrote nothing."));
    if (isCaf(output) && !cafIsWhole(output))
        return problemAt(output, Kind::TooShort, QStringLiteral("The written file is incomplete."));
    const std::optional<Measured> measured = measureBlocking(ffprobe, output);
    if (!measured)
        return problemAt(output, Kind::Unreadable, QStringLiteral("The written file can't be read back."));
    if (expected.audio && !measured->audio)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no sound."));
    if (expected.video && !measured->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no picture."));
    if (!measured->audio && !measured->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file holds no sound or picture."));
    if (expected.leastSeconds > 0 && measured->seconds < expected.leastSeconds) {
        return problemAt(output, Kind::TooShort,
                         QStringLiteral("The written file is incomplete: it lasts %1 s of at least %2 s.")
                             .arg(seconds(measured->seconds), seconds(expected.leastSeconds)));
    }
    return std::nullopt;
}

std::optional<OutputCheck::Problem> OutputCheck::hlsProblem(const QString& playlist)
{
    using Kind = Problem::Kind;
    QFile file(playlist);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return problemAt(playlist, Kind::Unreadable, QStringLiteral("The stream's playlist is empty."));
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QString folder = QFileInfo(playlist).absolutePath();
    bool ended = false;
    int segments = 0;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line == "#EXT-X-ENDLIST")
            ended = true;
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ++segments;
        QFile segment(folder + u'/' + QFileInfo(QString::fromUtf8(line)).fileName());
        char sync = 0;
        const bool whole = segment.open(QIODevice::ReadOnly) && segment.size() > 0
            && segment.size() % kTransportPacketBytes == 0 && segment.getChar(&sync) && sync == kTransportSyncByte;
        if (!whole)
            return problemAt(playlist, Kind::TooShort, QStringLiteral("A segment of the stream is incomplete."));
    }
    if (segments == 0 || !ended)
        return problemAt(playlist, Kind::TooShort, QStringLiteral("The stream's playlist is incomplete."));
    return std::nullopt;
}

void OutputCheck::check(const QString& output, const Expected& expected,
                        std::function<void(const std::optional<Problem>&)> done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                      [output, expected]() -> std::optional<Problem> {
                          const std::optional<QString> ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
                          if (!ffprobe)
                              return Problem{Problem::Kind::Unreadable, false, MediaInputGuard::noProbeText()};
                          return problemBlocking(*ffprobe, output, expected);
                      })
        .then(receiver, [guard, done = std::move(done)](const std::optional<Problem>& problem) {
            if (guard && done)
                done(problem);
        });
}

void OutputCheck::checkHls(const QString& playlist, std::function<void(const std::optional<Problem>&)> done,
                           QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated), [playlist] { return hlsProblem(playlist); })
        .then(receiver, [guard, done = std::move(done)](const std::optional<Problem>& problem) {
            if (guard && done)
                done(problem);
        });
}

bool OutputCheck::cafIsWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(4) != "caff")
        return false;
    const qint64 size = file.size();
    constexpr qint64 kFileHeadBytes = 8; // "caff", version, flags
    constexpr qint64 kChunkHeadBytes = 12; // type, 64-bit big-endian size
    qint64 offset = kFileHeadBytes;
    while (offset + kChunkHeadBytes <= size && file.seek(offset)) {
        const QByteArray head = file.read(kChunkHeadBytes);
        if (head.size() != kChunkHeadBytes)
            return false;
        quint64 chunkSize = 0;
        for (int i = 4; i < kChunkHeadBytes; ++i)
            chunkSize = (chunkSize << 8) | static_cast<unsigned char>(head[i]);
        const qint64 body = offset + kChunkHeadBytes;
        // A data chunk's size stays -1 ("to the end of the file") until the writer finishes.
        if (chunkSize > quint64(size - body))
            return false;
        if (head.startsWith("data"))
            return true;
        offset = body + qint64(chunkSize);
    }
    return false;
}

} // namespace varnel
