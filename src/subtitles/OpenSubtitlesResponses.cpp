/*
 * Reads the service's JSON bodies into plain values. Each body parser starts from topObject and
 * takes its fields through stringValue and integerValue, which turn a wrong type into none. A
 * failed required field makes the whole result none, while optional fields get a default or stay
 * none. parseSearch hands its elements to parseResult one by one.
 */
#include "subtitles/OpenSubtitlesResponses.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <cmath>

namespace varnel {

namespace {

std::optional<QJsonObject> topObject(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A valid top-level array is refused like broken JSON, because the parsers look their fields
    // up by name.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// JSON has one number type: a whole number within the exactly representable range counts as
// an integer, anything else (a fraction, 1e300) as missing.
std::optional<qint64> integerValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    constexpr double kLimit = 9007199254740992.0; // 2^53
    // 2.5 fails the trunc test and 1e300 the range test. The range test must come before the cast
    // below, since converting a double that does not fit qint64 is undefined behaviour.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kLimit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<QString> stringValue(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

std::optional<SubtitleSearchResult> OpenSubtitlesResponses::parseResult(const QJsonObject& element)
{
    const QJsonValue attributesValue = element.value(QLatin1String("attributes"));
    if (!attributesValue.isObject())
        return std::nullopt;
    const QJsonObject attributes = attributesValue.toObject();
    const QJsonValue filesValue = attributes.value(QLatin1String("files"));
    if (!filesValue.isArray())
        return std::nullopt;
    const QJsonArray files = filesValue.toArray();
    // Only the first file of a hit is used; further entries are ignored.
    if (files.isEmpty() || !files.first().isObject())
        return std::nullopt;
    const QJsonObject file = files.first().toObject();
    const std::optional<qint64> id = integerValue(file.value(QLatin1String("file_id")));
    // Zero counts as an id; a missing or non-integer one drops the hit, as no default could name a
    // file.
    if (!id)
        return std::nullopt;

    SubtitleSearchResult result;
    result.id = *id;
    // From here on nothing fails: the remaining fields have defaults, so a sparse hit still yields
    // a result.
    result.fileName = stringValue(file.value(QLatin1String("file_name"))).value_or(QStringLiteral("subtitle.srt"));
    result.language = stringValue(attributes.value(QLatin1String("language"))).value_or(QStringLiteral("?"));
    result.release = stringValue(attributes.value(QLatin1String("release"))).value_or(QString());
    result.downloadCount = integerValue(attributes.value(QLatin1String("download_count"))).value_or(0);
    const QJsonValue match = attributes.value(QLatin1String("moviehash_match"));
    // A missing, null or numeric flag counts as no match.
    result.isHashMatch = match.isBool() && match.toBool();
    return result;
}

std::optional<QList<SubtitleSearchResult>> OpenSubtitlesResponses::parseSearch(const QByteArray& body)
{
    const std::optional<QJsonObject> top = topObject(body);
    if (!top)
        return std::nullopt;
    const QJsonValue data = top->value(QLatin1String("data"));
    if (!data.isArray())
        return std::nullopt;
    QList<SubtitleSearchResult> results;
    for (const QJsonValue& element : data.toArray()) {
        if (!element.isObject())
            continue;
        // One malformed hit does not spoil the list; if all are skipped, the answer is an empty
        // list, not none.
        if (std::optional<SubtitleSearchResult> result = parseResult(element.toObject()))
            results.append(std::move(*result));
    }
    return results;
}

std::optional<OpenSubtitlesResponses::DownloadLink> OpenSubtitlesResponses::parseDownload(const QByteArray& body)
{
    const std::optional<QJsonObject> top = topObject(body);
    if (!top)
        return std::nullopt;
    const std::optional<QString> link = stringValue(top->value(QLatin1String("link")));
    // Strict parsing refuses malformed text, but a relative reference such as "/file/1" is a valid
    // QUrl, hence the scheme test. Which scheme is acceptable is not decided here.
    if (!link || !QUrl(*link, QUrl::StrictMode).isValid() || QUrl(*link).scheme().isEmpty())
        return std::nullopt;
    return DownloadLink{*link, integerValue(top->value(QLatin1String("remaining")))};
}

std::optional<QString> OpenSubtitlesResponses::parseLogin(const QByteArray& body)
{
    const std::optional<QJsonObject> top = topObject(body);
    if (!top)
        return std::nullopt;
    // An empty token string is returned as it is; only a missing or non-string one gives none.
    return stringValue(top->value(QLatin1String("token")));
}

std::optional<std::optional<qint64>> OpenSubtitlesResponses::parseUserInfo(const QByteArray& body)
{
    const std::optional<QJsonObject> top = topObject(body);
    if (!top)
        return std::nullopt;
    const QJsonValue data = top->value(QLatin1String("data"));
    if (!data.isObject())
        return std::nullopt;
    // The result is wrapped in a filled outer optional: a missing count is a good answer with an
    // unknown number, unlike the none returned above for a bad body.
    return integerValue(data.toObject().value(QLatin1String("remaining_downloads")));
}

} // namespace varnel
