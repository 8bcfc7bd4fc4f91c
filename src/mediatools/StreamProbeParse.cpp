// The pure halves of the stream probe and the key-frame reader: reading ffprobe's output.
#include "mediatools/KeyframeReader.h"
#include "mediatools/StreamProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

std::optional<QString> stringMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<int> integerMember(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers arrive as doubles: 2.0 gives 2, 2.5 gives no value. The bound keeps the cast
    // below within int's range.
    if (number != std::floor(number) || std::abs(number) > 1e9)
        return std::nullopt;
    return static_cast<int>(number);
}

// CR LF counts as two breaks; the empty line between them is skipped by KeyframeReader::parse.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList StreamProbe::arguments(const QString& path)
{
    return {QStringLiteral("-v"),
            QStringLiteral("quiet"),
            QStringLiteral("-print_format"),
            QStringLiteral("json"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=index,codec_type,codec_name,profile,pix_fmt,channels:stream_tags=language"),
            path};
}

std::optional<MediaStreams> StreamProbe::parse(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue streamsValue = document.object().value(QLatin1String("streams"));
    // A report without a "streams" array is a failure, but an empty array is a valid result with
    // no codecs.
    if (!streamsValue.isArray())
        return std::nullopt;
    const QJsonArray streams = streamsValue.toArray();
    // One element that isn't an object rejects the whole report, while an object without a
    // codec_type is merely skipped below.
    if (!std::all_of(streams.begin(), streams.end(), [](const QJsonValue& v) { return v.isObject(); }))
        return std::nullopt;

    MediaStreams result;
    int audioCount = 0;
    for (const QJsonValue& element : streams) {
        const QJsonObject stream = element.toObject();
        const auto type = stringMember(stream, "codec_type");
        if (stream.isEmpty() || !type)
            continue;
        if (*type == QLatin1String("video")) {
            // The first video stream that names its codec decides.
            if (!result.videoCodec) {
                // The three are replaced together, so once a codec is found, the profile and pixel
                // format are those of the same stream.
                result.videoCodec = stringMember(stream, "codec_name");
                result.videoProfile = stringMember(stream, "profile");
                result.pixelFormat = stringMember(stream, "pix_fmt");
            }
        } else if (*type == QLatin1String("audio")) {
            ++audioCount;
            // Every audio stream adds one entry, in file order; without tags the lookup runs on an
            // empty object and gives "und". An "eng" AAC stereo stream followed by an untagged
            // AC-3 one gives the languages eng and und, the codec and 2 channels of the first, and
            // a count of 2.
            const auto language = stringMember(stream.value(QLatin1String("tags")).toObject(), "language");
            result.audioLanguages.append(language.value_or(QStringLiteral("und")));
            if (!result.audioCodec) {
                result.audioCodec = stringMember(stream, "codec_name");
                result.audioChannels = integerMember(stream, "channels");
            }
        }
    }
    // Never below 1: with no audio stream reported the count is 1 while audioLanguages is empty,
    // so the list's size can't be taken from it.
    result.audioStreamCount = std::max(audioCount, 1);
    return result;
}

QStringList KeyframeReader::arguments(const QString& path)
{
    // Lists the packets of the first video stream without decoding them. p=0 leaves the section
    // name off each line; with it, the first field would be "packet" instead of the time and parse
    // would find no key frame.
    return {QStringLiteral("-v"),           QStringLiteral("error"), QStringLiteral("-select_streams"),
            QStringLiteral("v:0"),          QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,flags"),
            QStringLiteral("-of"),          QStringLiteral("csv=p=0"), path};
}

QList<double> KeyframeReader::parse(const QString& text)
{
    QList<double> times;
    qsizetype start = 0;
    const auto takeLine = [&](QStringView line) {
        // The first two non-empty comma-separated fields: the time and the flags.
        QStringView fields[2];
        int count = 0;
        // Empty fields are passed over: ",1.5,K__" gives 1.5 and K__, while ",K__" gives a single
        // field and the line is dropped. The last field ends at the line's size, which puts pos
        // past it and ends the loop.
        for (qsizetype pos = 0; pos <= line.size() && count < 2;) {
            qsizetype comma = line.indexOf(QLatin1Char(','), pos);
            if (comma < 0)
                comma = line.size();
            if (comma > pos)
                fields[count++] = line.mid(pos, comma - pos);
            pos = comma + 1;
        }
        if (count < 2 || !fields[1].startsWith(QLatin1Char('K')))
            return;
        const QStringView time = fields[0];
        // The whole field must be the number: QString::toDouble would forgive blanks.
        if (time.front().isSpace() || time.back().isSpace())
            return;
        bool ok = false;
        const double seconds = time.toDouble(&ok);
        // "N/A" fails the conversion; "inf" and "nan" pass it, so they are turned away here, and a
        // NaN would break the ordering that the sort needs.
        if (ok && std::isfinite(seconds))
            times.append(seconds);
    };
    // Runs one step past the last character so that a final line without a line break is taken
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i])) {
            if (i > start)
                takeLine(QStringView(text).mid(start, i - start));
            start = i + 1;
        }
    }
    // Packets come in decoding order, which need not be the order of their times. Equal times are
    // kept.
    std::sort(times.begin(), times.end());
    return times;
}

} // namespace varnel
