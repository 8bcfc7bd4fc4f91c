/*
 * Turns the XML of an RSS update feed into the newest release it announces. readAppcast walks the
 * tokens once, fills one item at a time and, at each item's end tag, keeps it if compareVersions
 * puts it above the best so far. Versions are compared as lists of number and word parts, not as
 * plain strings. Every page address passes isAcceptableUpdateUrl before it is stored. The
 * functions work only on their arguments and locals.
 */
#include "shell/Appcast.h"

#include <QHostAddress>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace varnel {

namespace {

// Feed names are matched by this namespace URI, not by prefix, so a feed may bind another prefix
// to it. The match is exact, character by character.
constexpr QLatin1StringView kSparkleNamespace("http://www.andymatuschak.org/xml-namespaces/sparkle");

// A number is kept as its digits without leading zeros, so numbers of any length compare.
struct VersionPart {
    bool numeric = false;
    QString text;
};

// Relies on versionParts having cut a run such as "000" down to a single "0".
bool isZero(const VersionPart& part)
{
    return part.numeric && part.text == u'0';
}

int compareParts(const VersionPart& l, const VersionPart& r)
{
    if (l.numeric && r.numeric) {
        // Without leading zeros the longer run is the larger number: "10" beats "9". Nothing is
        // converted to an integer, so a long build number can't overflow.
        if (l.text.size() != r.text.size())
            return l.text.size() < r.text.size() ? -1 : 1;
        // At equal length, character order is numeric order ("19" before "21").
        const int order = l.text.compare(r.text);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    if (l.numeric != r.numeric)
        return l.numeric ? 1 : -1; // "2.0.1" is newer than "2.0.b"
    // Words compare alphabetically and without case: "alpha" is older than "beta", and "RC" equals
    // "rc".
    const int order = l.text.compare(r.text, Qt::CaseInsensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Runs of digits and runs of other characters; separators only split.
QList<VersionPart> versionParts(const QString& version)
{
    QList<VersionPart> parts;
    QString run;
    bool runIsDigits = false;
    const auto flush = [&] {
        // Two separators in a row, or one at either end, leave no empty part: "1..2" reads like
        // "1.2".
        if (run.isEmpty())
            return;
        VersionPart part;
        part.numeric = runIsDigits;
        part.text = run;
        if (runIsDigits) {
            // "007" becomes "7"; a run with no digit from 1 to 9 becomes "0", never an empty text.
            const qsizetype firstSignificant = part.text.indexOf(QRegularExpression(QStringLiteral("[1-9]")));
            part.text = firstSignificant < 0 ? QStringLiteral("0") : part.text.mid(firstSignificant);
        }
        parts.append(part);
        run.clear();
    };
    for (const QChar c : version) {
        if (c == u'.' || c == u'-' || c == u'_' || c == u'+' || c.isSpace()) {
            flush();
            continue;
        }
        // Only ASCII digits count as a number, in step with the [1-9] search above; digits of
        // other scripts are word characters.
        const bool digit = c >= u'0' && c <= u'9';
        // A change of kind ends a run without a separator: "2.0b3" gives 2, 0, b, 3. The flush
        // must come before runIsDigits changes, as it reads the finished run's kind from there.
        if (!run.isEmpty() && digit != runIsDigits)
            flush();
        runIsDigits = digit;
        run.append(c);
    }
    // The last run has no separator after it to end it.
    flush();
    return parts;
}

QUrl acceptedUrl(const QString& text)
{
    // Feed text is often wrapped in line breaks and indentation, which strict parsing would not
    // accept. A refused address comes back as an empty QUrl, which readAppcast tests for.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return isAcceptableUpdateUrl(url) ? url : QUrl();
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QList<VersionPart> left = versionParts(a);
    const QList<VersionPart> right = versionParts(b);
    const qsizetype common = std::min(left.size(), right.size());
    // The first unequal part decides: for "1.10" and "1.9" the ones tie, then 10 beats 9.
    for (qsizetype index = 0; index < common; ++index) {
        if (const int order = compareParts(left[index], right[index]); order != 0)
            return order;
    }
    // Further zero parts change nothing ("1.0" is "1"); after them a further number makes a
    // later release ("1.0.1"), a further word a pre-release ("1.0b").
    const bool leftLonger = left.size() > right.size();
    const QList<VersionPart>& longer = leftLonger ? left : right;
    qsizetype extra = common;
    while (extra < longer.size() && isZero(longer[extra]))
        ++extra;
    if (extra == longer.size())
        return 0;
    // For "2.0" against "2.0b3" two parts tie and the right side goes on with the word "b", so the
    // longer one is older (-1); the sign is turned for the left side and the result is 1.
    const int longerIsNewer = longer[extra].numeric ? 1 : -1;
    return leftLonger ? longerIsNewer : -longerIsNewer;
}

bool isAcceptableUpdateUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

AppcastReading readAppcast(const QByteArray& xml)
{
    AppcastReading reading;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;
    // Set only between an item's start and end tags, so it also tells whether the reader is inside
    // one.
    std::optional<AppcastItem> item;
    QString enclosureUrl;
    // atEnd() is also true after a parse error, so a malformed feed ends the loop and is dealt
    // with below it.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const bool sparkle = reader.namespaceUri() == kSparkleNamespace;
            // The view points into the reader and is good only until the next read; each branch
            // does its comparing before it reads on.
            const QStringView name = reader.name();
            if (reader.namespaceUri().isEmpty() && name == u"channel") {
                sawChannel = true;
            } else if (reader.namespaceUri().isEmpty() && name == u"item") {
                item = AppcastItem();
                // Keeps the previous item's enclosure from serving as this one's page.
                enclosureUrl.clear();
            } else if (!item) {
                // The channel has a title and link of its own; they must not be taken for a
                // release's.
                continue;
            } else if (reader.namespaceUri().isEmpty() && name == u"title") {
                // Reads through the element's end tag. Nested markup is skipped instead of raising
                // an error.
                item->title = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (reader.namespaceUri().isEmpty() && name == u"link") {
                item->pageUrl = acceptedUrl(reader.readElementText(QXmlStreamReader::SkipChildElements));
            } else if (sparkle && name == u"version") {
                item->version = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (sparkle && name == u"shortVersionString") {
                item->shortVersion = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            } else if (reader.namespaceUri().isEmpty() && name == u"enclosure") {
                const QXmlStreamAttributes attributes = reader.attributes();
                enclosureUrl = attributes.value(QLatin1String("url")).toString();
                // Attributes only fill gaps, so a version element read earlier is kept.
                if (item->version.isEmpty())
                    item->version = attributes.value(kSparkleNamespace, QLatin1String("version")).toString().trimmed();
                if (item->shortVersion.isEmpty())
                    item->shortVersion = attributes.value(kSparkleNamespace, QLatin1String("shortVersionString")).toString().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && item && reader.namespaceUri().isEmpty() && reader.name() == u"item") {
            // Decided at the end tag because the link may come after the enclosure. A refused link
            // is empty too and falls back the same way.
            if (item->pageUrl.isEmpty())
                item->pageUrl = acceptedUrl(enclosureUrl);
            if (item->shortVersion.isEmpty())
                item->shortVersion = item->version;
            // Strictly newer, so of two equal versions ("1.10" and "1.10.0") the one listed first
            // stays. The order of the feed doesn't matter otherwise.
            if (!item->version.isEmpty() && !item->pageUrl.isEmpty()
                && (!reading.newest || compareVersions(item->version, reading.newest->version) > 0))
                reading.newest = *item;
            item.reset();
        }
    }
    // A feed that breaks off yields no release, even if whole items came before the break. XML
    // without a channel is an error, while a channel without usable items gives neither a release
    // nor an error.
    if (reader.hasError() || !sawChannel) {
        reading.newest.reset();
        reading.error = QStringLiteral("The update feed can't be read.");
    }
    return reading;
}

} // namespace varnel
