#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace varnel {

// One release announced by an update feed.
struct AppcastItem {
    QString title;
    QString version;      // machine version, compared with the running build's
    QString shortVersion; // shown to people; the machine version when the feed gives none
    QUrl pageUrl;         // where the user downloads it, opened in the browser
    bool operator==(const AppcastItem&) const = default;
};

// The outcome of reading a feed: the newest release it announces (none when it announces
// none), or an error text.
struct AppcastReading {
    std::optional<AppcastItem> newest;
    QString error; // empty when the feed was read
};

// An RSS update feed in the widespread "appcast" form: <rss><channel><item>… with the release
// in <sparkle:version> / <sparkle:shortVersionString> (as elements, or as attributes of the
// <enclosure>), the page in <link> (else the enclosure's url). Only pages that
// isAcceptableUpdateUrl() accepts are kept; items without a version or an acceptable page are
// skipped. Pure; any thread.
AppcastReading readAppcast(const QByteArray& xml);

// Orders release versions part by part ("1.10" after "1.9", "2.0" after "2.0b3", "1.0.1"
// after "1.0"; "1.0" equals "1"; numbers of any length compare by value): negative when `a` is
// older than `b`, zero when equal, positive when newer.
int compareVersions(const QString& a, const QString& b);

// HTTPS anywhere, plain HTTP only on this computer's loopback address.
bool isAcceptableUpdateUrl(const QUrl& url);

} // namespace varnel
