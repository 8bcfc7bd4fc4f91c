// OutputCheck's measure of a media file: its sound and picture spans read from its own index
// in-process where it has one this program reads (PCM CAF, QuickTime / ISO movies), else from
// its packets in one compact ffprobe pass; kept per file identity. Its tags, when a write of
// tags is checked, come with its packet counts in one ffprobe read.
#include "mediatools/InputVerdicts.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/MovieIndex.h"
#include "mediatools/OutputCheck.h"
#include "mediatools/ToolProcess.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <tuple>

namespace varnel {
namespace {

using Measured = OutputCheck::Measured;
using Identity = InputVerdicts::Identity;

const ToolJobBounds kReadBounds{ToolJobBounds::kWholeFileTimeLimit, {}};

// Measures kept per file identity. A file that changes has another identity and is read
// anew; an output renamed into its source's place keeps its own.
class MeasuredFiles {
public:
    static constexpr size_t kCapacity = 512;

    std::optional<Measured> find(const Identity& file)
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = m_measures.find(key(file));
        if (found == m_measures.end())
            return std::nullopt;
        return found->second;
    }

    void keep(const Identity& file, const Measured& measured)
    {
        const QMutexLocker lock(&m_mutex);
        const Key k = key(file);
        if (m_measures.find(k) == m_measures.end()) {
            if (m_measures.size() >= kCapacity) {
                m_measures.erase(m_oldestFirst.front());
                m_oldestFirst.pop_front();
            }
            m_oldestFirst.push_back(k);
        }
        m_measures[k] = measured;
    }

private:
    using Key = std::tuple<quint64, quint64, qint64, qint64>;
    static Key key(const Identity& file)
    {
        return {static_cast<quint64>(file.device), static_cast<quint64>(file.inode), file.size, file.modifiedNs};
    }

    QMutex m_mutex;
    std::map<Key, Measured> m_measures;
    std::deque<Key> m_oldestFirst;
};

MeasuredFiles& measuredFiles()
{
    static MeasuredFiles shared;
    return shared;
}

// One stream's packets, in its own time base's ticks.
struct StreamTicks {
    qint64 first = std::numeric_limits<qint64>::max();
    qint64 last = std::numeric_limits<qint64>::min();
    qint64 packets = 0;
    qint64 paddingSamples = 0; // what its packets mark to be skipped or discarded
    bool any = false;
};

bool parseTicks(const char* begin, const char* end, qint64* value)
{
    const auto [at, error] = std::from_chars(begin, end, *value);
    return error == std::errc() && at == end;
}

// The fields of one "section|a|b|c…" line, without copying; the last one holds the rest.
struct Fields {
    static constexpr int kMost = 8;
    const char* start[kMost] = {};
    const char* end[kMost] = {};
    int count = 0;
};

Fields splitFields(const char* begin, const char* end)
{
    Fields fields;
    const char* at = begin;
    while (fields.count < Fields::kMost) {
        const char* bar = static_cast<const char*>(std::memchr(at, '|', size_t(end - at)));
        fields.start[fields.count] = at;
        fields.end[fields.count] = bar ? bar : end;
        ++fields.count;
        if (!bar)
            break;
        at = bar + 1;
    }
    return fields;
}

bool fieldIs(const Fields& fields, int index, const char* text)
{
    const size_t length = std::strlen(text);
    return index < fields.count && size_t(fields.end[index] - fields.start[index]) == length
        && std::memcmp(fields.start[index], text, length) == 0;
}

QByteArray field(const Fields& fields, int index)
{
    return index < fields.count ? QByteArray(fields.start[index], fields.end[index] - fields.start[index]) : QByteArray();
}

double timeBaseSeconds(const QByteArray& text)
{
    const qsizetype slash = text.indexOf('/');
    if (slash <= 0)
        return 0;
    const double numerator = text.left(slash).toDouble();
    const double denominator = text.mid(slash + 1).toDouble();
    return denominator > 0 ? numerator / denominator : 0;
}

void widen(OutputCheck::Span* span, double start, double end)
{
    if (!span->present) {
        *span = {start, end, true};
        return;
    }
    span->start = std::min(span->start, start);
    span->end = std::max(span->end, end);
}

// The measure from ffprobe's compact output (no keys): "packet|stream|pts|dts|duration", with
// "|side_data|skipped samples|discarded padding" on a packet that marks sound to drop, then
// "stream|index|type|time base|attached picture" ("stream|index|audio|sample rate|time
// base|attached picture" for sound; "…|time base|packets|attached picture" when only
// counted), then "format|names".
struct Parsed {
    Measured measured;
    QByteArray formatNames;
};

Parsed parseCompact(const QByteArray& output, bool timed)
{
    QHash<int, StreamTicks> ticks;
    QSet<int> streamsRead;
    Parsed parsed;
    const char* at = output.constData();
    const char* const end = at + output.size();
    while (at < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!lineEnd)
            lineEnd = end;
        const char* contentEnd = lineEnd > at && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        const Fields fields = splitFields(at, contentEnd);
        if (fieldIs(fields, 0, "packet") && fields.count >= 5) {
            qint64 stream = 0;
            qint64 start = 0;
            qint64 length = 0;
            const bool hasStream = parseTicks(fields.start[1], fields.end[1], &stream);
            // A packet without a presentation time is placed by its decoding time.
            const bool hasStart = parseTicks(fields.start[2], fields.end[2], &start)
                || parseTicks(fields.start[3], fields.end[3], &start);
            if (!parseTicks(fields.start[4], fields.end[4], &length))
                length = 0;
            if (hasStream && hasStart) {
                StreamTicks& stream_ = ticks[int(stream)];
                stream_.first = std::min(stream_.first, start);
                stream_.last = std::max(stream_.last, start + std::max<qint64>(0, length));
                stream_.any = true;
            }
            if (hasStream)
                ++ticks[int(stream)].packets;
            qint64 skipped = 0;
            qint64 discarded = 0;
            // The last field holds the rest of the line: a further side data's fields follow.
            const char* discardedEnd = fields.count >= 8
                ? static_cast<const char*>(std::memchr(fields.start[7], '|', size_t(fields.end[7] - fields.start[7])))
                : nullptr;
            if (hasStream && fields.count >= 8 && fieldIs(fields, 5, "side_data")
                && parseTicks(fields.start[6], fields.end[6], &skipped)
                && parseTicks(fields.start[7], discardedEnd ? discardedEnd : fields.end[7], &discarded))
                ticks[int(stream)].paddingSamples += std::max<qint64>(0, skipped) + std::max<qint64>(0, discarded);
        } else if (fieldIs(fields, 0, "stream") && fields.count >= 4
                   && !streamsRead.contains(field(fields, 1).toInt())) {
            // Each stream once: MPEG-TS lists its streams again under its programs.
            const int index = field(fields, 1).toInt();
            streamsRead.insert(index);
            const QByteArray type = field(fields, 2);
            const bool audio = type == "audio";
            // A timed pass gives sound its sample rate before its time base.
            const bool rated = timed && audio && !field(fields, 3).contains('/');
            const int timeBaseField = rated ? 4 : 3;
            // Counted streams carry their count before the attached picture's flag.
            const bool video = type == "video" && field(fields, timed ? 4 : 5) != "1";
            const double unit = timeBaseSeconds(field(fields, timeBaseField));
            const StreamTicks stream = ticks.value(index);
            if ((audio || video) && stream.any && unit > 0)
                widen(audio ? &parsed.measured.sound : &parsed.measured.picture, double(stream.first) * unit,
                      double(stream.last) * unit);
            const double sampleRate = rated ? field(fields, 3).toDouble() : 0;
            if (sampleRate > 0)
                parsed.measured.soundPaddingSeconds =
                    std::max(parsed.measured.soundPaddingSeconds, double(stream.paddingSamples) / sampleRate);
            const qint64 counted = timed ? stream.packets : field(fields, 4).toLongLong();
            if (audio)
                parsed.measured.soundPackets += counted;
            if (video)
                parsed.measured.picturePackets += counted;
            parsed.measured.audio = parsed.measured.audio || audio;
            parsed.measured.video = parsed.measured.video || video;
        } else if (fieldIs(fields, 0, "format") && fields.count >= 2) {
            parsed.formatNames = field(fields, 1);
        }
        at = lineEnd + 1;
    }
    parsed.measured.seconds = parsed.measured.secondsOf(true, true);
    return parsed;
}

quint64 bigEndian(const QByteArray& bytes, qsizetype offset, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The length of a whole CAF file of linear PCM, from its description and its data chunk's
// size; none for any other file (compressed CAF is read as any other file).
std::optional<Measured> pcmCafMeasure(const RegularFile& opened)
{
    QFile file;
    if (!opened.isOpen() || !file.open(opened.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)
        || file.read(4) != "caff" || !OutputCheck::cafIsWhole(opened.procPath()))
        return std::nullopt;
    const qint64 size = file.size();
    constexpr qint64 kChunkHeadBytes = 12;
    constexpr qint64 kDescriptionBytes = 32;
    constexpr qint64 kEditCountBytes = 4; // at the data chunk's head
    qint64 offset = 8;
    double sampleRate = 0;
    quint64 bytesPerPacket = 0;
    quint64 framesPerPacket = 0;
    while (offset + kChunkHeadBytes <= size && file.seek(offset)) {
        const QByteArray head = file.read(kChunkHeadBytes);
        if (head.size() != kChunkHeadBytes)
            return std::nullopt;
        const quint64 chunkSize = bigEndian(head, 4, 8);
        if (head.startsWith("desc")) {
            const QByteArray description = file.read(kDescriptionBytes);
            if (description.size() != kDescriptionBytes || description.mid(8, 4) != "lpcm")
                return std::nullopt;
            const quint64 rateBits = bigEndian(description, 0, 8);
            std::memcpy(&sampleRate, &rateBits, sizeof sampleRate);
            bytesPerPacket = bigEndian(description, 16, 4);
            framesPerPacket = bigEndian(description, 20, 4);
        } else if (head.startsWith("data")) {
            if (!(sampleRate > 0) || bytesPerPacket == 0 || chunkSize < quint64(kEditCountBytes))
                return std::nullopt;
            const double frames = double((chunkSize - kEditCountBytes) / bytesPerPacket) * double(framesPerPacket);
            Measured measured;
            measured.audio = true;
            measured.sound = {0, frames / sampleRate, true};
            measured.seconds = measured.sound.seconds();
            return measured;
        }
        offset += kChunkHeadBytes + qint64(chunkSize);
    }
    return std::nullopt;
}

// The measure of a file read in-process from its own header or index: a whole PCM CAF file,
// or a QuickTime / ISO base media movie (movie_index::measure), or a movie cut before its
// index is whole; unread for any other file or one those readers leave to ffprobe.
movie_index::Reading ownIndexReading(const QString& file, const Identity& identity)
{
    // A source may be anything by now: opened as a regular file only, never blocking, read
    // through that one descriptor, and only when it is still the file identified.
    const RegularFile opened(file);
    if (!opened.isOpen() || InputVerdicts::identifyOpened(opened.descriptor()) != identity)
        return {};
    if (std::optional<Measured> caf = pcmCafMeasure(opened))
        return {movie_index::Reading::Verdict::measured, *caf};
    return movie_index::measureDescriptor(opened.descriptor());
}

std::optional<Measured> packetMeasure(const QString& ffprobe, const QString& file, const Identity& identity, bool timed)
{
    // One pass over the file, kept to the local demuxers as the input guard's probe is: each
    // packet's stream and times in ticks (or only their count), then the streams, then the
    // container's names.
    const QStringList entries = timed
        ? QStringList{"-show_entries", "format=format_name:stream=index,codec_type,sample_rate,time_base:stream_"
                                       "disposition=attached_pic:packet=stream_index,pts,dts,duration:packet_side_"
                                       "data=skip_samples,discard_padding"}
        : QStringList{"-count_packets", "-show_entries",
                      "format=format_name:stream=index,codec_type,time_base,nb_read_packets:stream_disposition="
                      "attached_pic"};
    // Read through the guard, so the file measured is the file opened, never its name again.
    const std::optional<QByteArray> output = MediaInputGuard::captureBlocking(
        ffprobe, QStringList{"-v", "error"} + entries + QStringList{"-of", "compact=nk=1", file},
        ToolProcess::ExitRule::requireSuccess, kReadBounds);
    if (!output)
        return std::nullopt;
    const Parsed parsed = parseCompact(*output, timed);
    // The container it was read as is the guard's verdict on this file too.
    if (const std::optional<QString> format = MediaInputGuard::inputFormat(parsed.formatNames))
        InputVerdicts::remember(file, identity, *format);
    else
        return std::nullopt;
    Measured measured = parsed.measured;
    measured.timed = timed;
    return measured;
}

// Each member of a "tags" object that holds text, its key in lower case.
QHash<QString, QString> tagsIn(const QJsonObject& section)
{
    QHash<QString, QString> tags;
    const QJsonObject object = section.value(QLatin1String("tags")).toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            tags.insert(it.key().toLower(), it.value().toString());
    }
    return tags;
}

// One ffprobe read of a file's tags, with its streams' packet counts unless `counted` is
// given (a movie's own index counted them): kept to the input guard's local demuxers, the
// demuxer it names kept as the guard's verdict, as packetMeasure does.
std::optional<std::pair<Measured, OutputCheck::FileTags>> tagPass(const QString& ffprobe, const QString& file,
                                                                  const Identity& identity,
                                                                  const std::optional<Measured>& counted)
{
    QStringList arguments{"-v", "error"};
    if (!counted)
        arguments << "-count_packets";
    arguments << "-show_entries"
              << "format=format_name:format_tags:stream=index,codec_type,nb_read_packets:stream_tags:stream_"
                 "disposition=attached_pic"
              << "-of" << "json" << file;
    const std::optional<QByteArray> output = MediaInputGuard::captureBlocking(
        ffprobe, arguments, ToolProcess::ExitRule::requireSuccess, kReadBounds);
    if (!output)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(*output).object();
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    const std::optional<QString> demuxer =
        MediaInputGuard::inputFormat(format.value(QLatin1String("format_name")).toString().toUtf8());
    if (!demuxer)
        return std::nullopt;
    InputVerdicts::remember(file, identity, *demuxer);
    Measured measured;
    measured.timed = false;
    OutputCheck::FileTags tags;
    tags.container = tagsIn(format);
    for (const QJsonValue& value : root.value(QLatin1String("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        tags.streams.append(tagsIn(stream));
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        const bool audio = type == QLatin1String("audio");
        const bool video = type == QLatin1String("video")
            && stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() != 1;
        const qint64 packets = stream.value(QLatin1String("nb_read_packets")).toString().toLongLong();
        if (audio)
            measured.soundPackets += packets;
        if (video)
            measured.picturePackets += packets;
        measured.audio = measured.audio || audio;
        measured.video = measured.video || video;
    }
    return std::pair{counted.value_or(measured), tags};
}

std::optional<Measured> readMeasure(const QString& ffprobe, const QString& file, const Identity& identity, bool timed)
{
    // A movie's own index gives the times as well as the counts. A movie cut before its index
    // ends can't be read back; a packet pass would read what the index claims.
    const movie_index::Reading own = ownIndexReading(file, identity);
    switch (own.verdict) {
    case movie_index::Reading::Verdict::measured:
        return own.measured;
    case movie_index::Reading::Verdict::cut:
        return std::nullopt;
    case movie_index::Reading::Verdict::unread:
        break;
    }
    return packetMeasure(ffprobe, file, identity, timed);
}

// The counts (read as countBlocking reads them) and the tags of `file`, kept as measure()
// keeps its counts.
std::optional<std::pair<Measured, OutputCheck::FileTags>> countWithTags(const QString& ffprobe, const QString& file)
{
    const std::optional<Identity> identity = InputVerdicts::identify(file);
    if (!identity)
        return std::nullopt;
    std::optional<Measured> counted;
    const movie_index::Reading own = ownIndexReading(file, *identity);
    switch (own.verdict) {
    case movie_index::Reading::Verdict::measured:
        counted = own.measured;
        break;
    case movie_index::Reading::Verdict::cut:
        return std::nullopt;
    case movie_index::Reading::Verdict::unread:
        break;
    }
    std::optional<std::pair<Measured, OutputCheck::FileTags>> read = tagPass(ffprobe, file, *identity, counted);
    if (read && InputVerdicts::identify(file) == identity)
        measuredFiles().keep(*identity, read->first);
    return read;
}

std::optional<Measured> measure(const QString& ffprobe, const QString& file, bool timed)
{
    const std::optional<Identity> identity = InputVerdicts::identify(file);
    if (!identity)
        return std::nullopt;
    if (std::optional<Measured> known = measuredFiles().find(*identity); known && (known->timed || !timed))
        return known;
    std::optional<Measured> measured = readMeasure(ffprobe, file, *identity, timed);
    // Kept only when the file is still what was read.
    if (measured && InputVerdicts::identify(file) == identity)
        measuredFiles().keep(*identity, *measured);
    return measured;
}

} // namespace

double OutputCheck::Measured::secondsOf(bool withSound, bool withPicture) const
{
    Span span;
    if (withSound && sound.present)
        widen(&span, sound.start, sound.end);
    if (withPicture && picture.present)
        widen(&span, picture.start, picture.end);
    return span.seconds();
}

std::optional<OutputCheck::Measured> OutputCheck::measureBlocking(const QString& ffprobe, const QString& file)
{
    return measure(ffprobe, file, true);
}

std::optional<OutputCheck::Measured> OutputCheck::countBlocking(const QString& ffprobe, const QString& file)
{
    return measure(ffprobe, file, false);
}

std::optional<std::pair<OutputCheck::Measured, OutputCheck::FileTags>>
OutputCheck::countWithTagsBlocking(const QString& ffprobe, const QString& file)
{
    return countWithTags(ffprobe, file);
}

std::optional<OutputCheck::Measured> OutputCheck::packetPassBlocking(const QString& ffprobe, const QString& file,
                                                                     bool timed)
{
    const std::optional<Identity> identity = InputVerdicts::identify(file);
    return identity ? packetMeasure(ffprobe, file, *identity, timed) : std::nullopt;
}

} // namespace varnel
