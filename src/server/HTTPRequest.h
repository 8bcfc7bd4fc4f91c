#pragma once

#include <QString>

#include <map>
#include <optional>

namespace varnel {

// One request of the media server as a phone sent it: a small subset of HTTP/1.1 (no bodies,
// no keep-alive). Everything here is a pure function of its arguments; any thread.
struct HTTPRequest {
    QString method;                      // first word of the request line, upper-cased
    QString path;                        // the target's path, percent-decoded
    std::map<QString, QString> query;    // name as written (still encoded) → decoded value
    std::map<QString, QString> headers;  // lower-cased name → value with blanks trimmed

    // Lines end in CR LF only. None for a request line of fewer than two words, or a target
    // that is no RFC 3986 URI reference (characters outside the URI set, a broken escape).
    static std::optional<HTTPRequest> parse(const QString& text);

    // The "cookie" header's cookies; a later cookie of the same name wins.
    std::map<QString, QString> cookies() const;

    // The one byte range of the "range" header inside a file of `fileSize` bytes, as inclusive
    // offsets with 0 ≤ start ≤ end ≤ fileSize − 1; none when there is none or it can't be used.
    struct ByteRange {
        qint64 start = 0;
        qint64 end = 0;
        friend bool operator==(const ByteRange&, const ByteRange&) = default;
    };
    std::optional<ByteRange> byteRange(qint64 fileSize) const;

    // How "/file" answers the "range" header for a file of `fileSize` bytes: the whole file
    // (no header, one it can't use, or a list of ranges: never a 206 for only the first), the
    // one range of byteRange, or nothing when the range starts at or past the end or is a
    // suffix of zero bytes (416).
    struct RangeAnswer {
        enum class Kind { whole, partial, unsatisfiable };
        Kind kind = Kind::whole;
        ByteRange range; // for partial
    };
    RangeAnswer rangeAnswer(qint64 fileSize) const;

    // The header's value, or an empty string when it is absent.
    QString header(const QString& lowerCaseName) const;
};

namespace http_text {

// Splits `text` at the first `separator` into at most two non-empty pieces, skipping
// separators at its start: ":x:y" gives "x" and "y"; "x:" gives just "x".
QStringList splitInTwo(QStringView text, QChar separator);
// Spaces and tabs trimmed at both ends (no other blanks).
QString trimBlanks(QStringView text);
// A decimal integer with an optional sign and nothing else, inside the signed 64-bit range.
std::optional<qint64> parseInteger(QStringView text);
// A number in the C syntax as a whole ("12", "12.5", "1e3"); none for anything else.
std::optional<double> parseNumber(const QString& text);
// Percent-decodes `text`; none when an escape is broken or the bytes are not UTF-8.
std::optional<QString> percentDecode(QStringView text);

} // namespace http_text

} // namespace varnel
