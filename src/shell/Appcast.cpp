#include "shell/Appcast.h"

#include <QHostAddress>
#include <QList>
#include <QXmlStreamReader>

namespace varnel {

namespace {

constexpr QLatin1StringView kSparkleNamespace("http://www.andymatuschak.org/xml-namespaces/sparkle");

struct VersionPart {
    bool numeric = false;
    qulonglong number = 0;
    QString text;
};

// Runs of digits and runs of other characters; separators only split.
QList<VersionPart> versionParts(const QString& version)
{
    QList<VersionPart> parts;
    QString run;
    bool runIsDigits = false;
    const auto flush = [&] {
        if (run.isEmpty())
            return;
        VersionPart part;
        part.numeric = runIsDigits;
        if (runIsDigits)
            part.number = run.toULongLong();
        else
            part.text = run;
        parts.append(part);
        run.clear();
    };
    for (const QChar c : version) {
        if (c == u'.' || c == u'-' || c == u'_' || c == u'+' || c.isSpace()) {
            flush();
            continue;
        }
        const bool digit = c.isDigit();
        if (!run.isEmpty() && digit != runIsDigits)
            flush();
        runIsDigits = digit;
        run.append(c);
    }
    flush();
    return parts;
}

QUrl acceptedUrl(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return isAcceptableUpdateUrl(url) ? url : QUrl();
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QList<VersionPart> left = versionParts(a);
    const QList<VersionPart> right = versionParts(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype index = 0; index < common; ++index) {
        const VersionPart& l = left[index];
        const VersionPart& r = right[index];
        if (l.numeric && r.numeric) {
            if (l.number != r.number)
                return l.number < r.number ? -1 : 1;
        } else if (l.numeric != r.numeric) {
            return l.numeric ? 1 : -1; // "2.0.1" is newer than "2.0.b"
        } else if (const int order = l.text.compare(r.text, Qt::CaseInsensitive); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (left.size() == right.size())
        return 0;
    // A further number makes a later release ("1.0.1"); a further word a pre-release ("1.0b").
    const bool leftLonger = left.size() > right.size();
    const VersionPart& extra = leftLonger ? left[common] : right[common];
    const int longerIsNewer = extra.numeric ? 1 : -1;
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
    std::optional<AppcastItem> item;
    QString enclosureUrl;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const bool sparkle = reader.namespaceUri() == kSparkleNamespace;
            const QStringView name = reader.name();
            if (reader.namespaceUri().isEmpty() && name == u"channel") {
                sawChannel = true;
            } else if (reader.namespaceUri().isEmpty() && name == u"item") {
                item = AppcastItem();
                enclosureUrl.clear();
            } else if (!item) {
                continue;
            } else if (reader.namespaceUri().isEmpty() && name == u"title") {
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
                if (item->version.isEmpty())
                    item->version = attributes.value(kSparkleNamespace, QLatin1String("version")).toString().trimmed();
                if (item->shortVersion.isEmpty())
                    item->shortVersion = attributes.value(kSparkleNamespace, QLatin1String("shortVersionString")).toString().trimmed();
            }
        } else if (token == QXmlStreamReader::EndElement && item && reader.namespaceUri().isEmpty() && reader.name() == u"item") {
            if (item->pageUrl.isEmpty())
                item->pageUrl = acceptedUrl(enclosureUrl);
            if (item->shortVersion.isEmpty())
                item->shortVersion = item->version;
            if (!item->version.isEmpty() && !item->pageUrl.isEmpty()
                && (!reading.newest || compareVersions(item->version, reading.newest->version) > 0))
                reading.newest = *item;
            item.reset();
        }
    }
    if (reader.hasError() || !sawChannel) {
        reading.newest.reset();
        reading.error = QStringLiteral("The update feed can't be read.");
    }
    return reading;
}

} // namespace varnel
