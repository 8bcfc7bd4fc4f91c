/*
 * Decides whether a file a tool has just written is whole, and gives the reason when it isn't. A
 * single file goes through problemBlocking, which turns from cheap tests of the file itself to
 * passes of ffprobe, and holds the result to a given length, to its sources, or, for a copy of one
 * source, to packet counts. An HLS playlist is judged from its own text and segment files. The
 * blocking functions do the work, and the asynchronous ones run them on worker pools and answer
 * through the event loop, dropping the answer when the receiver has gone. Most faults pass through
 * problemAt, which blames a full disk first.
 */
#include "mediatools/OutputCheck.h"

#include "mediatools/FFmpegErrorOutput.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"
#include "platform/UnjoinedPool.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <cstring>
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

// Whether the file system that holds `path` has (next to) no space left for this process.
bool fileSystemFull(const QString& path)
{
    struct statvfs status {};
    // The folder is asked, not the file, so this also works when the output was never created. A
    // failed query counts as "not full", which leaves the tool's own reason standing.
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &status) != 0)
        return false;
    // The superuser may also fill the blocks kept back for it.
    const auto freeBlocks = ::geteuid() == 0 ? status.f_bfree : status.f_bavail;
    // Block counts are in units of f_frsize. With 4096-byte units, 255 free blocks (1,044,480
    // bytes) count as full and 256 (exactly 1 MiB) don't.
    return qint64(freeBlocks) * qint64(status.f_frsize) < kFullDiskMarginBytes;
}

// Call this only once a fault is found: it asks the disk at that moment, and a full one replaces
// `text` while `kind` stays. The flag tells callers which of the two reasons they got.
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

// Goes by the file's first four bytes, whatever its suffix. A file that can't be opened is no CAF
// here, so the tests after it get to report it.
bool isCaf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == "caff";
}

} // namespace

// The slack is half a second or 1 %, whichever is more; they meet at 50 s. So 10 s asks for 9.5,
// 200 s asks for 198, and 0.3 s asks for 0, which callers take as no length test. The negated
// comparison sends NaN to 0 as well.
double OutputCheck::leastFor(double expectedSeconds)
{
    if (!(expectedSeconds > 0))
        return 0;
    return std::max(0.0, expectedSeconds - std::max(0.5, expectedSeconds * 0.01));
}

double OutputCheck::least(double expectedSeconds, Margin margin)
{
    switch (margin) {
    case Margin::copy:
        return std::max(0.0, expectedSeconds - kCopyToleranceSeconds);
    case Margin::join:
        return std::max(0.0, expectedSeconds * kJoinShare);
    // Leaves the switch for leastFor, which also serves a value outside the enumeration.
    case Margin::reencode:
        break;
    }
    return leastFor(expectedSeconds);
}

// With one source, the copy margin and no least length, problemBlocking compares packet counts
// instead of seconds. Setting `leastSeconds` on the result turns that off and brings back the
// comparison by length.
OutputCheck::Expected OutputCheck::copyOf(const QString& source)
{
    Expected expected;
    expected.sources = {source};
    expected.margin = Margin::copy;
    return expected;
}

QString OutputCheck::fullDiskText()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

std::optional<OutputCheck::Problem> OutputCheck::copyProblemBlocking(const QString& ffprobe, const QString& output,
                                                                     const Expected& expected)
{
    using Kind = Problem::Kind;
    // Needs at least one source, as first() on an empty list is undefined. problemBlocking comes
    // here only with exactly one.
    const std::optional<Measured> source = countBlocking(ffprobe, expected.sources.first());
    // The tags asked for are read in the same pass as the copy's counts.
    std::optional<Measured> copy;
    std::optional<FileTags> tags;
    if (expected.tags.isEmpty()) {
        copy = countBlocking(ffprobe, output);
    } else if (auto read = countWithTagsBlocking(ffprobe, output)) {
        copy = read->first;
        tags = std::move(read->second);
    }
    if (!copy)
        return problemAt(output, Kind::Unreadable, QStringLiteral("The written file can't be read back."));
    if (!source) {
        // The source can't be read back either: the copy is held to what any output is.
        Expected any = expected;
        any.sources.clear();
        any.margin = Margin::reencode;
        // This can't come back here, because the margin is no longer `copy`. With no sources and
        // no least length there is no length test either; the streams and tags asked for are still
        // checked.
        return problemBlocking(ffprobe, output, any);
    }
    // A stream the source has is required even when the caller didn't ask for it, since a copy
    // should carry over what was there.
    if ((source->audio || expected.audio) && !copy->audio)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no sound."));
    if ((source->video || expected.video) && !copy->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no picture."));
    if (!copy->audio && !copy->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file holds no sound or picture."));
    // Sound and picture are compared apart, so a surplus of one can't hide a loss of the other;
    // only the message adds them up. A copy with more packets than its source passes.
    if (copy->soundPackets < source->soundPackets - kCopyPacketTolerance
        || copy->picturePackets < source->picturePackets - kCopyPacketTolerance) {
        return problemAt(output, Kind::TooShort,
                         QStringLiteral("The written file is incomplete: it holds %1 of its source's %2 packets.")
                             .arg(copy->soundPackets + copy->picturePackets)
                             .arg(source->soundPackets + source->picturePackets));
    }
    // `tags` is empty here only when none were asked for: a failed read left `copy` empty too and
    // has already returned.
    return tags ? tagProblem(expected.tags, *tags) : std::nullopt;
}

QString OutputCheck::runFailureTextBlocking(const QString& output, const QString& text)
{
    // The tool's own words are tried first, which spares asking the disk. The second test catches
    // a tool that failed for want of space without saying so.
    if (reportsFullDisk(text.toUtf8()) || fileSystemFull(output))
        return fullDiskText();
    return text;
}

void OutputCheck::runFailureText(const QString& output, const QString& text, QObject* context,
                                 std::function<void(const QString&)> done)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    // Answered once: by the check, or with the tool's text when the disk keeps it too long.
    auto pending = std::make_shared<std::function<void(const QString&)>>(std::move(done));
    const auto answer = [guard, pending](const QString& reason) {
        // The function is taken out before it is called, so whichever answer comes second finds
        // nothing to call. A receiver that has been destroyed gets no answer.
        if (auto call = std::exchange(*pending, {}); call && guard)
            call(reason);
    };
    if (reportsFullDisk(text.toUtf8())) {
        // Queued even though the answer is known, so `done` doesn't run inside this call, just as
        // on the slower path.
        QMetaObject::invokeMethod(receiver, [answer] { answer(fullDiskText()); }, Qt::QueuedConnection);
        return;
    }
    // Shared by all calls. A check stuck on a disk that doesn't answer keeps its thread, and once
    // both are held, later callers get the tool's text from the timer below.
    static unjoined_pool::Pool* const checks = unjoined_pool::make(QStringLiteral("full-disk-check"), 2);
    QCoreApplication* app = QCoreApplication::instance();
    checks->start([output, text, app, answer] {
        const QString reason = runFailureTextBlocking(output, text);
        // Posted to the application object because `receiver` may be destroyed while the worker
        // waits; the guard is then looked at when the answer is delivered.
        QMetaObject::invokeMethod(app, [answer, reason] { answer(reason); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(kFullDiskCheckWait, receiver, [answer, text] { answer(text); });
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
    // A stream copy is held to its source's packet counts, which needs no line per packet.
    if (expected.margin == Margin::copy && expected.leastSeconds <= 0 && expected.sources.size() == 1)
        return copyProblemBlocking(ffprobe, output, expected);
    const std::optional<Measured> measured = measureBlocking(ffprobe, output);
    if (!measured)
        return problemAt(output, Kind::Unreadable, QStringLiteral("The written file can't be read back."));
    if (expected.audio && !measured->audio)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no sound."));
    if (expected.video && !measured->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file has no picture."));
    if (!measured->audio && !measured->video)
        return problemAt(output, Kind::MissingStream, QStringLiteral("The written file holds no sound or picture."));
    // Whole: what remains is whether it holds the tags asked for.
    const auto whole = [&]() -> std::optional<Problem> {
        // Reading tags takes another pass over the output, so it is left until the length has
        // passed and skipped when no tags are wanted.
        if (expected.tags.isEmpty())
            return std::nullopt;
        const auto read = countWithTagsBlocking(ffprobe, output);
        if (!read)
            return problemAt(output, Kind::Unreadable, QStringLiteral("The written file can't be read back."));
        return tagProblem(expected.tags, read->second);
    };
    // Long enough by the caller's own figure: the sources needn't be measured at all.
    if (expected.leastSeconds > 0 && measured->seconds >= expected.leastSeconds)
        return whole();
    double least = expected.leastSeconds;
    if (!expected.sources.isEmpty()) {
        // What the sources hold of the kinds the output carries decides.
        double held = 0;
        double padding = 0; // what the sources' sound marks to be dropped, when the output has sound
        bool measuredAll = true;
        bool sound = false;
        bool picture = false;
        for (const QString& source : expected.sources) {
            const std::optional<Measured> read = measureBlocking(ffprobe, source);
            if (!read) {
                // One unreadable source makes the sum meaningless, so the sources are set aside
                // and only `leastSeconds` counts. If that is 0, the length isn't tested.
                measuredAll = false;
                break;
            }
            // Only the kinds the output has are counted, so a sound-only output isn't held to a
            // longer picture in its source.
            held += read->secondsOf(measured->audio, measured->video);
            if (measured->audio)
                padding += read->soundPaddingSeconds;
            sound = sound || read->audio;
            picture = picture || read->video;
        }
        if (measuredAll) {
            // Reached by copies of several sources, or with a least length given that the output
            // fell short of; the others were settled by packet counts.
            if (expected.margin == Margin::copy && ((sound && !measured->audio) || (picture && !measured->video))) {
                return problemAt(output, Kind::MissingStream,
                                 QStringLiteral("The written file lacks a stream of its source."));
            }
            // The start comes off before the span limits the rest. For 100 s of source, start 30
            // and span 20: 70 s remain, cut to 20, and a re-encode must last 19.5 s. From start 90
            // only 10 s remain, so 9.5 s will do.
            held = std::max(0.0, held - expected.sourceStart);
            if (expected.sourceSpan > 0)
                held = std::min(held, expected.sourceSpan);
            // A join that decodes its parts drops the padding their packets carry: that much,
            // the parts' own, may be missing besides the share, and no more.
            const double allowance = expected.margin == Margin::join ? padding : 0;
            const double fromSources = std::max(0.0, OutputCheck::least(held, expected.margin) - allowance);
            // With both figures the lower one decides, so a source shorter than expected excuses
            // the output. Asked for 30 s from a source holding 10, a re-encode of 9.7 s passes, as
            // the sources ask for only 9.5.
            least = least > 0 ? std::min(least, fromSources) : fromSources;
        }
    }
    if (least > 0 && measured->seconds < least) {
        return problemAt(output, Kind::TooShort,
                         QStringLiteral("The written file is incomplete: it lasts %1 s of at least %2 s.")
                             .arg(seconds(measured->seconds), seconds(least)));
    }
    return whole();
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
    // Compared with `emptySegments` at the end. The two are also equal at 0, so an ended playlist
    // that lists no segment gets the full-disk test too.
    int segments = 0;
    int emptySegments = 0;
    bool emptyAllowed = false; // the segment to come is listed as lasting 0 s
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line == "#EXT-X-ENDLIST")
            ended = true;
        if (line.startsWith("#EXTINF:")) {
            bool parsed = false;
            const double length = line.mid(8, line.indexOf(',') - 8).toDouble(&parsed);
            emptyAllowed = parsed && length == 0;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        ++segments;
        // Only the file name of the entry is used and looked for beside the playlist, so
        // "parts/a.ts" is read as "a.ts" in the playlist's folder.
        QFile segment(folder + u'/' + QFileInfo(QString::fromUtf8(line)).fileName());
        const bool opened = segment.open(QIODevice::ReadOnly);
        if (opened && segment.size() == 0 && emptyAllowed) {
            // A start at or past the end of the sound and picture: nothing to play.
            ++emptySegments;
            emptyAllowed = false;
            continue;
        }
        // The allowance covers one segment; the next needs its own zero length.
        emptyAllowed = false;
        char sync = 0;
        // 1880 bytes are ten packets and can pass; 1900 can't. The sync byte is read from the
        // start, as the file has only just been opened.
        const bool whole = opened && segment.size() > 0 && segment.size() % kTransportPacketBytes == 0
            && segment.getChar(&sync) && sync == kTransportSyncByte;
        if (!whole)
            return problemAt(playlist, Kind::TooShort, QStringLiteral("A segment of the stream is incomplete."));
    }
    if (!ended)
        return problemAt(playlist, Kind::TooShort, QStringLiteral("The stream's playlist is incomplete."));
    // An ended playlist with nothing in it is whole, unless a full disk is why it is empty.
    if (emptySegments == segments && fileSystemFull(playlist))
        return Problem{Kind::TooShort, true, fullDiskText()};
    return std::nullopt;
}

void OutputCheck::check(const QString& output, const Expected& expected,
                        std::function<void(const std::optional<Problem>&)> done, QObject* context)
{
    QObject* receiver = context ? context : QCoreApplication::instance();
    QPointer<QObject> guard(receiver);
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated),
                      [output, expected]() -> std::optional<Problem> {
                          // Looked up on the worker along with the check. Without ffprobe the
                          // output can't be judged, which is reported as a problem and not as a
                          // pass.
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
    // Needs no ffprobe, as hlsProblem reads just the playlist and its segments.
    QtConcurrent::run(&ToolProcess::pool(ToolPriority::userInitiated), [playlist] { return hlsProblem(playlist); })
        .then(receiver, [guard, done = std::move(done)](const std::optional<Problem>& problem) {
            if (guard && done)
                done(problem);
        });
}

// Walks the chunks up to the sound data and asks that each fits in the file. A 32-byte chunk at
// offset 8 has its body at 20 and puts the next head at 52; a data chunk there of 1000 bytes needs
// a file of at least 1064. What follows the data chunk isn't looked at.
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
        // The cast keeps bytes of 0x80 and above from being sign-extended where `char` is signed,
        // which would set all the higher bits. Bytes ending in 1, 0 give 256.
        for (int i = 4; i < kChunkHeadBytes; ++i)
            chunkSize = (chunkSize << 8) | static_cast<unsigned char>(head[i]);
        // The loop condition keeps `body` within `size`, so the difference below isn't negative.
        // An unfinished size of -1 reads as the largest unsigned value and so fails the
        // comparison.
        const qint64 body = offset + kChunkHeadBytes;
        // A data chunk's size stays -1 ("to the end of the file") until the writer finishes.
        if (chunkSize > quint64(size - body))
            return false;
        if (head.startsWith("data"))
            return true;
        // The size was just found to fit, so neither the cast nor the sum can overflow. Even an
        // empty chunk moves on by its 12-byte head, so the walk ends.
        offset = body + qint64(chunkSize);
    }
    // The file ended before a data chunk came, so it holds no sound and isn't whole.
    return false;
}

} // namespace varnel
