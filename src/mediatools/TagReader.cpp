/*
 * Turns one ffprobe run into a TrackMetadata, either blocking or through a future. Both ways take
 * the file's identity first, run ffprobe through MediaInputGuard with the same arguments and
 * bounds, then hand the captured JSON to rememberFormat and to parse. The first stores the demuxer
 * verdict under that early identity, the second extracts the duration and tags. The two steps are
 * independent, so a verdict can be kept even when parse returns nothing. The only shared state
 * here is the atomic test time limit, which each run reads as it starts.
 */
#include "mediatools/TagReader.h"

#include "mediatools/InputVerdicts.h"
#include "mediatools/MediaInputGuard.h"
#include "mediatools/ToolInstaller.h"
#include "mediatools/ToolProcess.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <charconv>

namespace varnel {
namespace {

// The whole text reads as a number: nothing before or after it, no blanks.
std::optional<double> wholeNumber(const QString& text)
{
    // from_chars ignores the locale and skips no leading blanks, and comparing its end pointer
    // with the text's end rejects trailing characters. "215.4" gives 215.4, while "215.4 s" stops
    // at the blank and gives nothing.
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return std::nullopt;
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// Milliseconds; 0 for ToolProcess's probe limit. Read on scan workers.
std::atomic<qint64> testTimeLimitMs{0};

ToolProcess::Bounds readBounds()
{
    // Loaded once, so the comparison and the value used agree even if a test changes the limit
    // meanwhile.
    const qint64 testMs = testTimeLimitMs.load();
    return {testMs > 0 ? std::chrono::milliseconds(testMs) : ToolJobBounds::kProbeTimeLimit, {}};
}

// The read is also the input guard's probe: the demuxer it found is kept for the unchanged file
// (`probed`, its identity when the read started), so a run that follows probes no more.
void rememberFormat(const QString& path, const std::optional<InputVerdicts::Identity>& probed, const QByteArray& json)
{
    // Malformed JSON or a missing member passes through this chain as an empty object or undefined
    // value, so it ends at the isString test below and nothing is remembered.
    const QJsonValue name = QJsonDocument::fromJson(json).object().value(QLatin1String("format")).toObject().value(
        QLatin1String("format_name"));
    const std::optional<QString> format =
        probed && name.isString() ? MediaInputGuard::inputFormat(name.toString().toUtf8()) : std::nullopt;
    if (format)
        InputVerdicts::remember(path, *probed, *format);
}

} // namespace

void TagReader::setTimeLimitForTesting(std::optional<std::chrono::milliseconds> limit)
{
    testTimeLimitMs.store(limit ? limit->count() : 0);
}

QStringList TagReader::arguments(const QString& path)
{
    return {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), path};
}

std::optional<TrackMetadata> TagReader::parse(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // An array can be valid JSON too, so a clean parse alone isn't enough.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue formatValue = document.object().value(QLatin1String("format"));
    if (!formatValue.isObject())
        return std::nullopt;
    const QJsonObject format = formatValue.toObject();
    // The read itself is the input guard's probe: what a list or playlist says comes from the
    // files it names, so nothing of it is taken.
    const QJsonValue formatName = format.value(QLatin1String("format_name"));
    // Only a name that the guard refuses ends the read here. A document without a "format_name"
    // string goes on and still yields its duration and tags.
    if (formatName.isString() && !MediaInputGuard::inputFormat(formatName.toString().toUtf8()))
        return std::nullopt;

    TrackMetadata metadata;
    const QJsonValue duration = format.value(QLatin1String("duration"));
    // A missing or unreadable duration leaves the field at its default and doesn't cost the file
    // its tags.
    if (duration.isString()) {
        if (const auto seconds = wholeNumber(duration.toString()))
            metadata.durationSeconds = *seconds;
    }

    const QJsonValue tagsValue = format.value(QLatin1String("tags"));
    // A file without tags is still a successful read, with the duration alone.
    if (!tagsValue.isObject())
        return metadata;
    QHash<QString, QString> tags;
    const QJsonObject tagObject = tagsValue.toObject();
    for (auto it = tagObject.begin(); it != tagObject.end(); ++it) {
        // Keys that differ only in case fall together, and the last one inserted wins. QJsonObject
        // iterates in sorted key order, capitals first, so with both "TITLE" and "title" present
        // the text of "title" is kept.
        if (it.value().isString())
            tags.insert(it.key().toLower(), cappedTagText(it.value().toString()));
    }
    const auto tag = [&](const char* key) -> std::optional<QString> {
        const auto found = tags.constFind(QLatin1String(key));
        if (found == tags.constEnd())
            return std::nullopt;
        return *found;
    };
    metadata.title = tag("title");
    metadata.artist = tag("artist");
    // Only an absent artist falls back. An artist tag that is present but empty still counts as
    // found.
    if (!metadata.artist)
        metadata.artist = tag("album_artist");
    metadata.album = tag("album");
    metadata.genre = tag("genre");
    return metadata;
}

std::optional<TrackMetadata> TagReader::readBlocking(const QString& path, const QString& ffprobe)
{
    // Must be taken before ffprobe starts: a file changed during the run then doesn't have the old
    // content's verdict filed under its new identity.
    const std::optional<InputVerdicts::Identity> probed = InputVerdicts::identify(path);
    const auto output = MediaInputGuard::captureBlocking(ffprobe, arguments(path), ToolProcess::ExitRule::requireSuccess,
                                                         readBounds());
    if (!output)
        return std::nullopt;
    rememberFormat(path, probed, *output);
    return parse(*output);
}

std::optional<TrackMetadata> TagReader::readBlocking(const QString& path)
{
    const auto ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
    if (!ffprobe)
        return std::nullopt;
    return readBlocking(path, *ffprobe);
}

QFuture<std::optional<TrackMetadata>> TagReader::read(const QString& path)
{
    const auto ffprobe = ToolInstaller::locate(QStringLiteral("ffprobe"));
    if (!ffprobe)
        return QtFuture::makeReadyFuture(std::optional<TrackMetadata>());
    const std::optional<InputVerdicts::Identity> probed = InputVerdicts::identify(path);
    // The continuation holds copies of the path and identity because it can run after this call
    // has returned. It uses static functions only, so no TagReader object has to stay alive for
    // it.
    return MediaInputGuard::capture(*ffprobe, arguments(path), ToolPriority::utility,
                                    ToolProcess::ExitRule::requireSuccess, readBounds())
        .then([path, probed](const std::optional<QByteArray>& output) -> std::optional<TrackMetadata> {
            if (!output)
                return std::nullopt;
            rememberFormat(path, probed, *output);
            return parse(*output);
        });
}

} // namespace varnel
