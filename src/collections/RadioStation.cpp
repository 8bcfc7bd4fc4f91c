#include "collections/RadioStation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <map>

namespace varnel {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims spaces and tabs only; line breaks stay.
QString trimmedBlanks(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start).toString();
}

// A whole decimal integer: an optional sign, then digits only, fitting 64 bits.
std::optional<qint64> entryNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!sign && !(c >= u'0' && c <= u'9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString jsonString(const QString& text)
{
    // A one-element array gives Qt's own escaping; the brackets are cut off.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

} // namespace

std::optional<QString> RadioStation::streamURL(const QString& text)
{
    const QString trimmed = trimmedBlanks(text);
    for (QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

RadioStation RadioStation::make(const QString& address, const QString& name)
{
    const QString shown = name.isEmpty() ? QUrl(address, QUrl::StrictMode).host() : name;
    return RadioStation{address, shown, address, false};
}

QList<RadioStation> RadioStation::parseList(const QString& text, const QString& fallbackName)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    bool pls = false;
    for (QString& line : lines) {
        line = trimmedBlanks(line);
        if (!pls && (line.startsWith(QStringLiteral("file1="), Qt::CaseInsensitive)
                        || line.compare(QStringLiteral("[playlist]"), Qt::CaseInsensitive) == 0))
            pls = true;
    }
    return pls ? parsePLS(lines, fallbackName) : parseM3U(lines, fallbackName);
}

QList<RadioStation> RadioStation::parsePLS(const QStringList& lines, const QString& fallbackName)
{
    std::map<qint64, QString> files;
    std::map<qint64, QString> titles;
    for (const QString& line : lines) {
        qsizetype keyStart = 0;
        while (keyStart < line.size() && line.at(keyStart) == u'=')
            ++keyStart;
        const qsizetype equals = line.indexOf(u'=', keyStart);
        if (equals < 0 || equals + 1 >= line.size())
            continue;
        const QString key = line.sliced(keyStart, equals - keyStart).toLower();
        const QString value = line.sliced(equals + 1);
        if (key.startsWith(QStringLiteral("file"))) {
            const std::optional<qint64> number = entryNumber(QStringView(key).sliced(4));
            const std::optional<QString> address = streamURL(value);
            if (number && address)
                files[*number] = *address;
        } else if (key.startsWith(QStringLiteral("title"))) {
            if (const std::optional<qint64> number = entryNumber(QStringView(key).sliced(5)))
                titles[*number] = trimmedBlanks(value);
        }
    }
    QList<RadioStation> stations;
    for (const auto& [number, address] : files) {
        const auto title = titles.find(number);
        stations.append(make(address, title != titles.end() ? title->second : fallbackName));
    }
    return uniqued(stations);
}

QList<RadioStation> RadioStation::parseM3U(const QStringList& lines, const QString& fallbackName)
{
    QList<RadioStation> stations;
    std::optional<QString> pendingTitle;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("#EXTINF"))) {
            const qsizetype comma = line.indexOf(u',');
            pendingTitle = comma < 0 ? QString() : trimmedBlanks(QStringView(line).sliced(comma + 1));
            continue;
        }
        if (line.startsWith(u'#'))
            continue;
        const std::optional<QString> address = streamURL(line);
        if (!address)
            continue; // a relative segment line: the title waits for the next address
        stations.append(make(*address, pendingTitle.value_or(fallbackName)));
        pendingTitle.reset();
    }
    return uniqued(stations);
}

QList<RadioStation> RadioStation::uniqued(const QList<RadioStation>& stations)
{
    QSet<QString> seen;
    QList<RadioStation> kept;
    for (const RadioStation& station : stations) {
        if (seen.contains(station.id))
            continue;
        seen.insert(station.id);
        kept.append(station);
    }
    return kept;
}

QByteArray encodeStations(const QList<RadioStation>& stations)
{
    QString text = QStringLiteral("[");
    for (qsizetype i = 0; i < stations.size(); ++i) {
        const RadioStation& station = stations.at(i);
        if (i > 0)
            text += u',';
        text += QStringLiteral("{\"id\":") + jsonString(station.id) + QStringLiteral(",\"name\":")
            + jsonString(station.name) + QStringLiteral(",\"url\":") + jsonString(station.url)
            + QStringLiteral(",\"isFavourite\":") + (station.isFavourite ? QStringLiteral("true") : QStringLiteral("false"))
            + u'}';
    }
    text += u']';
    QByteArray bytes = text.toUtf8();
    // A '/' or a U+FEFF can only occur inside strings here. Qt's reader drops a raw U+FEFF
    // inside a string, so it is written escaped to survive the next read.
    bytes.replace('/', "\\/");
    bytes.replace("\xEF\xBB\xBF", "\\ufeff");
    return bytes;
}

std::optional<QList<RadioStation>> decodeStations(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!document.isArray()) {
        *error = QStringLiteral("The file does not hold a list of stations.");
        return std::nullopt;
    }
    QList<RadioStation> stations;
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        const QJsonValue url = object.value(QStringLiteral("url"));
        const QJsonValue favourite = object.value(QStringLiteral("isFavourite"));
        if (!value.isObject() || !id.isString() || !name.isString() || !url.isString() || !favourite.isBool()) {
            *error = QStringLiteral("A station lacks a key or has one of the wrong type.");
            return std::nullopt;
        }
        const std::optional<QString> address = RadioStation::streamURL(url.toString());
        if (!address) {
            *error = QStringLiteral("A station's address is not an http or https address.");
            return std::nullopt;
        }
        stations.append(RadioStation{id.toString(), name.toString(), *address, favourite.toBool()});
    }
    return stations;
}

QString decodeStationListText(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(body);
}

} // namespace varnel
