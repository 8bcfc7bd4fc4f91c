/*
 * Turns text into stations and back: typed addresses, playlist files and the stored JSON list.
 * Playlist bytes go through decodeStationListText() and then parseList(), which cuts the text into
 * trimmed lines, detects the format and hands the lines to the PLS or M3U reader. Both readers and
 * the JSON decoder accept an address only through streamURL(). The readers skip a bad entry and go
 * on, while decodeStations() rejects the whole list. Lines are passed as views, so the text must
 * outlive the reading.
 */
#include "collections/RadioStation.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace varnel {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Trims spaces and tabs only; line breaks stay.
QString trimmedBlanks(QStringView text)
{
    // A text of blanks only moves start up to end, and the result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start).toString();
}

// The same for a whole string: shares it when there is nothing to trim (the usual case).
QString trimmedBlanks(const QString& text)
{
    // The empty check comes first because front() and back() need at least one character.
    if (text.isEmpty() || (!isBlank(text.front()) && !isBlank(text.back())))
        return text;
    return trimmedBlanks(QStringView(text));
}

// Whether `text` begins with `prefix` (lower-case ASCII), letters compared in either case.
// (Qt's case-insensitive comparison folds full Unicode case and costs much more per line.)
bool startsWithNoCase(QStringView text, QLatin1String prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        // Only A to Z are folded, so 'F' matches 'f', while an accented letter stays as it is and
        // fails the comparison.
        char16_t c = text.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(prefix.at(i).unicode()))
            return false;
    }
    return true;
}

// A whole decimal integer: an optional sign, then digits only, fitting 64 bits.
std::optional<qint64> entryNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The characters are checked by hand because toLongLong() tolerates surrounding white space.
    // "+2" gives 2 and "01" gives 1, while "2a" gives nothing. A lone sign passes this loop but
    // fails the conversion, as does a number too large for 64 bits.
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
    // The text a"b becomes ["a\"b"] as an array; dropping the first and last byte leaves the
    // string with its own quotes.
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

} // namespace

std::optional<QString> RadioStation::streamURL(const QString& text)
{
    const QString trimmed = trimmedBlanks(text);
    // Only spaces and tabs at the ends were trimmed, so a blank in the middle or a line break
    // anywhere refuses the text.
    for (QChar c : trimmed) {
        if (c.isSpace())
            return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme();
    // The size check turns the prefix test into an equality; without it a scheme such as "httpx"
    // would pass.
    const bool web = (scheme.size() == 4 && startsWithNoCase(scheme, QLatin1String("http")))
                  || (scheme.size() == 5 && startsWithNoCase(scheme, QLatin1String("https")));
    if (!web)
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // Returns the trimmed text, not QUrl's rendering of it, so the address, which make() also uses
    // as the id, stays as written.
    return trimmed;
}

RadioStation RadioStation::make(const QString& address, const QString& name)
{
    // The address serves as both id and url, so the same address under two names is one station.
    // An empty name falls back to the host.
    const QString shown = name.isEmpty() ? QUrl(address, QUrl::StrictMode).host() : name;
    return RadioStation{address, shown, address, false};
}

namespace {

// Keeps the first station of each id, as it is appended.
class UniqueStations {
public:
    // `expected` only reserves room; more stations than that may follow.
    explicit UniqueStations(qsizetype expected)
    {
        m_seen.reserve(expected);
        m_stations.reserve(expected);
    }
    void append(RadioStation station)
    {
        if (m_seen.contains(station.id))
            return;
        m_seen.insert(station.id);
        m_stations.append(std::move(station));
    }
    // Moves the list out, so it is the last call on the object.
    QList<RadioStation> take() { return std::move(m_stations); }

private:
    QSet<QString> m_seen;
    QList<RadioStation> m_stations;
};

// The readers over trimmed lines, viewed in place (no copy per line).
QList<RadioStation> readPLS(const QList<QStringView>& lines, const QString& fallbackName)
{
    // Entries in the order read; a later entry of a number replaces an earlier one.
    std::vector<std::pair<qint64, QString>> files;
    // Kept apart from the addresses because a title may come before or after the file entry of its
    // number. A repeated number replaces the earlier title.
    QHash<qint64, QString> titles;
    titles.reserve(lines.size() / 3);
    for (const QStringView line : lines) {
        // Leading '=' signs are skipped, and the key ends at the next one. "File1=a=b" therefore
        // gives the key "File1" and the value "a=b". "Title1=" has nothing after the sign and is
        // dropped, so that entry gets the fallback name.
        qsizetype keyStart = 0;
        while (keyStart < line.size() && line.at(keyStart) == u'=')
            ++keyStart;
        const qsizetype equals = line.indexOf(u'=', keyStart);
        if (equals < 0 || equals + 1 >= line.size())
            continue;
        const QStringView key = line.sliced(keyStart, equals - keyStart);
        const QStringView value = line.sliced(equals + 1);
        if (startsWithNoCase(key, QLatin1String("file"))) {
            // What follows the four letters must be a number: "File12" gives 12, and "File" alone
            // gives nothing.
            const std::optional<qint64> number = entryNumber(key.sliced(4));
            const std::optional<QString> address = number ? RadioStation::streamURL(trimmedBlanks(value)) : std::nullopt;
            if (address)
                files.emplace_back(*number, *address);
        } else if (startsWithNoCase(key, QLatin1String("title"))) {
            if (const std::optional<qint64> number = entryNumber(key.sliced(5)))
                titles.insert(*number, trimmedBlanks(value));
        }
    }
    // By number; of equal numbers the one read last stays (a stable sort keeps reading order).
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    UniqueStations stations(qsizetype(files.size()));
    // With entries (1,a), (2,b), (2,c), the second is skipped because the next has the same
    // number, leaving a and c. A refused address never got into the list, so it can't displace a
    // good one.
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& [number, address] = files[i];
        if (i + 1 < files.size() && files[i + 1].first == number)
            continue;
        const auto title = titles.constFind(number);
        stations.append(RadioStation::make(address, title != titles.constEnd() ? *title : fallbackName));
    }
    return stations.take();
}

QList<RadioStation> readM3U(const QList<QStringView>& lines, const QString& fallbackName)
{
    UniqueStations stations(lines.size() / 2);
    // Three states matter: no value means no #EXTINF line came, so the fallback name is used; an
    // empty string means one came without a title, so make() shows the host; otherwise it is the
    // title.
    std::optional<QString> pendingTitle;
    for (const QStringView line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXTINF"))) {
            // Cuts at the first comma, so "#EXTINF:-1,Night, live" keeps the whole title "Night,
            // live".
            const qsizetype comma = line.indexOf(u',');
            pendingTitle = comma < 0 ? QString() : trimmedBlanks(line.sliced(comma + 1));
            continue;
        }
        // Other tags and comments leave a waiting title in place.
        if (line.startsWith(u'#'))
            continue;
        const std::optional<QString> address = RadioStation::streamURL(line.toString());
        if (!address)
            continue; // a relative segment line: the title waits for the next address
        stations.append(RadioStation::make(*address, pendingTitle.value_or(fallbackName)));
        // A title serves one address only; the next address without its own #EXTINF gets the
        // fallback name.
        pendingTitle.reset();
    }
    return stations.take();
}

QList<QStringView> viewsOf(const QStringList& lines)
{
    // The views point into the strings of `lines`, which must stay alive and unchanged while they
    // are read.
    return QList<QStringView>(lines.cbegin(), lines.cend());
}

} // namespace

QList<RadioStation> RadioStation::parseList(const QString& text, const QString& fallbackName)
{
    // One pass: a line ends at "\r\n", "\r" or "\n"; each line is trimmed as it is cut.
    QList<QStringView> lines;
    // A guess at the number of lines, to save reallocations; the list still grows when lines are
    // shorter.
    lines.reserve(text.size() / 32 + 1);
    bool pls = false;
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = begin + text.size();
    const char16_t* lineStart = begin;
    // Without carriage returns the next line feed is found by Qt's vectorised search.
    const bool onlyLineFeeds = !QStringView(text).contains(u'\r');
    for (const char16_t* at = begin;; ++at) {
        if (onlyLineFeeds) {
            const qsizetype next = QStringView(at, end).indexOf(u'\n');
            at = next < 0 ? end : at + next;
        } else if (at != end && *at != u'\n' && *at != u'\r') {
            continue;
        }
        const char16_t* first = lineStart;
        const char16_t* last = at;
        while (first < last && isBlank(QChar(*first)))
            ++first;
        while (last > first && isBlank(QChar(last[-1])))
            --last;
        const QStringView line(first, last);
        // One marker on any line settles the format, and the reader is chosen after the pass, so
        // lines before the marker are read as PLS too.
        if (!pls && (startsWithNoCase(line, QLatin1String("file1="))
                     || (line.size() == 10 && startsWithNoCase(line, QLatin1String("[playlist]")))))
            pls = true;
        lines.append(line);
        // Tested before *at is looked at again, since end is past the last character. The last
        // line is already added, with or without a line break; the empty line after a final break
        // is skipped by both readers.
        if (at == end)
            break;
        // Steps over the line feed of a pair so it doesn't add an empty line. In "a\r\nb" the
        // break is at 1, `at` moves to 2 and the next line starts at 3.
        if (*at == u'\r' && at + 1 != end && at[1] == u'\n')
            ++at;
        lineStart = at + 1;
    }
    return pls ? readPLS(lines, fallbackName) : readM3U(lines, fallbackName);
}

QList<RadioStation> RadioStation::parsePLS(const QStringList& lines, const QString& fallbackName)
{
    // Unlike in parseList(), the lines go in untrimmed: with a blank before it, "File1=" is not
    // recognised.
    return readPLS(viewsOf(lines), fallbackName);
}

QList<RadioStation> RadioStation::parseM3U(const QStringList& lines, const QString& fallbackName)
{
    return readM3U(viewsOf(lines), fallbackName);
}

QList<RadioStation> RadioStation::uniqued(const QList<RadioStation>& stations)
{
    QSet<QString> seen;
    seen.reserve(stations.size());
    QList<RadioStation> kept;
    kept.reserve(stations.size());
    for (const RadioStation& station : stations) {
        // Order is kept and the first one wins: ids A, B, A give A, B, with the name and star of
        // the first A.
        if (seen.contains(station.id))
            continue;
        seen.insert(station.id);
        kept.append(station);
    }
    return kept;
}

QByteArray encodeStations(const QList<RadioStation>& stations)
{
    // Built by hand, the keys keep this order, whereas a QJsonObject would sort them. An empty
    // list gives "[]", which decodeStations() reads back as an empty list.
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

// All or nothing: one bad station fails the whole list. Skipping it would let the next save drop
// it from the file; this way RadioPlayer sees the failure and copies the file aside first. `error`
// must not be null, and is written only on failure.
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
        // For a value that isn't an object this is an empty object, whose missing keys fail the
        // type checks below.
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
        // The url is stored trimmed, but the id is taken as it stands, so the two may differ.
        stations.append(RadioStation{id.toString(), name.toString(), *address, favourite.toBool()});
    }
    return stations;
}

QString decodeStationListText(const QByteArray& bytes)
{
    QByteArray body = bytes;
    // Left in, the mark would stick to the first line: "[playlist]" would be 11 characters long
    // and miss parseList()'s test for 10.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() means something only after it.
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    const QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this step can't fail: a lone byte E9, invalid as
    // UTF-8, becomes "é".
    return QString::fromLatin1(body);
}

} // namespace varnel
