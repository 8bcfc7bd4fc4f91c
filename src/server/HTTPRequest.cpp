/*
 * Turns the text of a request into method, decoded path, query items and headers, and reads
 * cookies and byte ranges out of the stored headers on demand. parse() takes the first line apart,
 * has splitTarget() check and cut the target while it is still encoded, and only then decodes, so
 * an escaped "?" or "&" can't act as a delimiter. Header names are stored in lower case, which the
 * later lookups rely on. The helpers in http_text report malformed input as an empty optional, and
 * each caller decides whether to refuse it or fall back to the raw text.
 */
#include "server/HTTPRequest.h"

#include <QStringConverter>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <string>

namespace varnel {

namespace http_text {

// Leading separators are skipped and only the first one after them splits: "Host: x:80" at ':'
// gives "Host" and " x:80". With nothing after the separator, as in "Host:", there is just one
// piece, so callers that need a pair must check the count.
QStringList splitInTwo(QStringView text, QChar separator)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin] == separator)
        ++begin;
    if (begin == text.size())
        return {};
    const qsizetype at = text.indexOf(separator, begin);
    if (at < 0)
        return {text.mid(begin).toString()};
    QStringList pieces{text.mid(begin, at - begin).toString()};
    if (at + 1 < text.size())
        pieces << text.mid(at + 1).toString();
    return pieces;
}

QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<double> parseNumber(const QString& text)
{
    if (text.isEmpty() || text != text.trimmed())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Accepts an optional sign and ASCII digits only. A lone sign, any other character or a value
// outside 64 bits gives none.
std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    // from_chars understands '-' but not '+', so only the minus is carried over.
    std::string digits = negative ? "-" : "";
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return std::nullopt;
        digits.push_back(char(text[at].unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

namespace {

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

} // namespace

// Escapes are gathered as bytes and decoded together at the end, because one character may span
// several: "%C3%A9" is a single "é". A cut or non-hex escape, or bytes that aren't UTF-8, gives
// none.
std::optional<QString> percentDecode(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != u'%') {
            // The run up to the next escape, encoded at once.
            const qsizetype next = text.indexOf(u'%', at);
            const qsizetype end = next < 0 ? text.size() : next;
            bytes += text.mid(at, end - at).toUtf8();
            // The loop's own step then lands on the '%', or on the end of the text.
            at = end - 1;
            continue;
        }
        if (at + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(char(high * 16 + low));
        at += 2;
    }
    // Stateless, so a sequence cut off at the end counts as an error instead of being held back
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace http_text

namespace {

// RFC 3986: unreserved, gen-delims and sub-delims; '%' is checked with its two hex digits.
bool isUriCharacter(QChar c)
{
    // Checked before narrowing to char, which would otherwise fold a wider character onto an ASCII
    // one.
    if (c.unicode() >= 0x80)
        return false;
    const char ascii = char(c.unicode());
    if ((ascii >= 'a' && ascii <= 'z') || (ascii >= 'A' && ascii <= 'Z') || (ascii >= '0' && ascii <= '9'))
        return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(ascii) != std::string_view::npos;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Brackets are left out: RFC 3986 allows them only around an IPv6 literal in the authority.
bool isUriReference(QStringView target)
{
    for (qsizetype at = 0; at < target.size(); ++at) {
        const QChar c = target[at];
        if (c == u'%') {
            if (at + 2 >= target.size() || !isHexDigit(target[at + 1]) || !isHexDigit(target[at + 2]))
                return false;
            at += 2;
            continue;
        }
        if (!isUriCharacter(c) || c == u'[' || c == u']')
            return false;
    }
    // A fragment may hold no second '#'.
    return target.count(u'#') <= 1;
}

bool isSchemeStart(QStringView target, qsizetype colon)
{
    if (colon <= 0 || !(target[0].isLetter() && target[0].unicode() < 0x80))
        return false;
    for (qsizetype at = 1; at < colon; ++at) {
        const QChar c = target[at];
        const bool ok = (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

// The target's path and query in their encoded forms; none when it is no URI reference.
struct TargetParts {
    QStringView path;
    QStringView query;
};

std::optional<TargetParts> splitTarget(QStringView target)
{
    qsizetype rest = 0;
    const qsizetype colon = target.indexOf(u':');
    // A colon counts as the end of a scheme only before the first of these delimiters, so "/a:b"
    // stays a path.
    const qsizetype firstDelimiter = [&] {
        qsizetype at = 0;
        while (at < target.size() && target[at] != u'/' && target[at] != u'?' && target[at] != u'#')
            ++at;
        return at;
    }();
    QStringView authority;
    if (colon > 0 && colon < firstDelimiter && isSchemeStart(target, colon)) {
        rest = colon + 1;
        if (target.mid(rest).startsWith(u"//")) {
            qsizetype end = rest + 2;
            while (end < target.size() && target[end] != u'/' && target[end] != u'?' && target[end] != u'#')
                ++end;
            authority = target.mid(rest + 2, end - rest - 2);
            rest = end;
        }
    }
    if (!authority.isEmpty()) {
        QString plain = authority.toString();
        const qsizetype open = plain.indexOf(u'[');
        // The bracketed literal is taken out before the check, so any bracket still left makes
        // isUriReference() refuse the target.
        if (open >= 0) {
            const qsizetype close = plain.indexOf(u']', open);
            if (close < 0)
                return std::nullopt;
            plain.remove(open, close - open + 1);
        }
        if (!isUriReference(plain) || plain.contains(u'/') || plain.contains(u'?'))
            return std::nullopt;
    }
    const QStringView remainder = target.mid(rest);
    if (!isUriReference(remainder))
        return std::nullopt;
    // The fragment goes first, so a '?' inside it can't start a query.
    qsizetype end = remainder.indexOf(u'#');
    const QStringView withoutFragment = end < 0 ? remainder : remainder.first(end);
    const qsizetype question = withoutFragment.indexOf(u'?');
    TargetParts parts;
    parts.path = question < 0 ? withoutFragment : withoutFragment.first(question);
    parts.query = question < 0 ? QStringView() : withoutFragment.mid(question + 1);
    if (question >= 0 && parts.query.isNull())
        parts.query = QStringView(u"");
    return parts;
}

// Names are kept as sent, values are decoded, and the last of several equal names wins. An item
// without '=' gets an empty value.
std::map<QString, QString> parseQuery(QStringView query)
{
    std::map<QString, QString> items;
    if (query.isEmpty())
        return items;
    for (const QStringView item : query.split(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = (equals < 0 ? item : item.first(equals)).toString();
        QString value = equals < 0 ? QString() : item.mid(equals + 1).toString();
        // Replaced before decoding, so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
        // Afterwards the two could no longer be told apart.
        value.replace(u'+', QStringLiteral("%20"));
        items[name] = http_text::percentDecode(value).value_or(value);
    }
    return items;
}

} // namespace

std::optional<HTTPRequest> HTTPRequest::parse(const QString& text)
{
    const QList<QStringView> lines = QStringView(text).split(QStringLiteral("\r\n"));
    // split() gives at least one line even for empty text, so first() is valid. Method and target
    // are required; further words are ignored.
    const QList<QStringView> words = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return std::nullopt;
    const std::optional<TargetParts> target = splitTarget(words[1]);
    if (!target)
        return std::nullopt;

    HTTPRequest request;
    request.method = words[0].toString().toUpper();
    // A path whose escapes don't form valid UTF-8 is kept in its encoded form, not refused.
    request.path = http_text::percentDecode(target->path).value_or(target->path.toString());
    request.query = parseQuery(target->query);
    for (qsizetype at = 1; at < lines.size(); ++at) {
        if (lines[at].isEmpty())
            break;
        // A line without a colon or without anything after it is skipped. When a header is
        // repeated, the last one replaces the earlier.
        const QStringList pieces = http_text::splitInTwo(lines[at], u':');
        if (pieces.size() != 2)
            continue;
        request.headers[pieces[0].toLower()] = http_text::trimBlanks(pieces[1]);
    }
    return request;
}

QString HTTPRequest::header(const QString& lowerCaseName) const
{
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? QString() : found->second;
}

std::map<QString, QString> HTTPRequest::cookies() const
{
    std::map<QString, QString> cookies;
    const auto found = headers.find(QStringLiteral("cookie"));
    if (found == headers.end())
        return cookies;
    for (const QStringView piece : QStringView(found->second).split(u';')) {
        // Only the first '=' splits, so a value may contain more of them: "a=b=c" gives "b=c" for
        // "a". A cookie with nothing after '=' is left out.
        const QStringList parts = http_text::splitInTwo(piece, u'=');
        if (parts.size() == 2)
            cookies[http_text::trimBlanks(parts[0])] = http_text::trimBlanks(parts[1]);
    }
    return cookies;
}

// Both ends are inclusive. For 1000 bytes, "bytes=0-499" gives 0 to 499, "bytes=900-" gives 900 to
// 999 and "bytes=-200" gives 800 to 999. None means that no usable range was found, without saying
// why; rangeAnswer() tells the cases apart.
std::optional<HTTPRequest::ByteRange> HTTPRequest::byteRange(qint64 fileSize) const
{
    const auto found = headers.find(QStringLiteral("range"));
    if (found == headers.end() || fileSize <= 0 || !found->second.startsWith(QLatin1String("bytes=")))
        return std::nullopt;
    const QStringView spec = QStringView(found->second).mid(6);
    const qsizetype dash = spec.indexOf(u'-');
    const QStringView first = dash < 0 ? spec : spec.first(dash);
    const std::optional<QStringView> second = dash < 0 ? std::nullopt : std::optional(spec.mid(dash + 1));

    if (!first.isEmpty()) {
        const std::optional<qint64> start = http_text::parseInteger(first);
        if (!start || *start < 0 || *start >= fileSize)
            return std::nullopt;
        if (!second || second->isEmpty())
            return ByteRange{*start, fileSize - 1};
        const std::optional<qint64> end = http_text::parseInteger(*second);
        if (!end)
            return ByteRange{*start, fileSize - 1};
        // An end past the file is cut to its last byte: "990-2000" of 1000 bytes gives 990 to 999.
        // An end before the start gives none.
        const qint64 last = std::min(*end, fileSize - 1);
        if (last < *start)
            return std::nullopt;
        return ByteRange{*start, last};
    }
    if (!second || second->isEmpty())
        return std::nullopt;
    const std::optional<qint64> suffix = http_text::parseInteger(*second);
    if (!suffix || *suffix <= 0)
        return std::nullopt;
    // A suffix longer than the file means the whole file, so the start is held at 0.
    return ByteRange{std::max(fileSize - *suffix, qint64(0)), fileSize - 1};
}

HTTPRequest::RangeAnswer HTTPRequest::rangeAnswer(qint64 fileSize) const
{
    const auto found = headers.find(QStringLiteral("range"));
    // A list of ranges gets the default answer, the same as no range header.
    if (found == headers.end() || !found->second.startsWith(QLatin1String("bytes=")) || found->second.contains(u','))
        return {};
    if (const std::optional<ByteRange> range = byteRange(fileSize))
        return {RangeAnswer::Kind::partial, *range};
    // A first position that reads as a number at or past the end can't be satisfied.
    const QStringView spec = QStringView(found->second).mid(6);
    const qsizetype dash = spec.indexOf(u'-');
    const QStringView first = dash < 0 ? spec : spec.first(dash);
    const std::optional<qint64> start = first.isEmpty() ? std::nullopt : http_text::parseInteger(first);
    // For an empty file even position 0 is past the end, so "bytes=0-" is unsatisfiable there.
    if (start && *start >= 0 && *start >= fileSize)
        return {RangeAnswer::Kind::unsatisfiable, {}};
    // Nor can a suffix of zero bytes ("-0", "-000"): it asks for nothing of the file.
    const QStringView suffix = dash < 0 ? QStringView() : spec.mid(dash + 1);
    // Compared character by character, so a run of zeros of any length is recognised.
    if (first.isEmpty() && !suffix.isEmpty()
        && std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c == u'0'; }))
        return {RangeAnswer::Kind::unsatisfiable, {}};
    return {};
}

} // namespace varnel
