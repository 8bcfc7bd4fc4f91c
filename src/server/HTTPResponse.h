#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace varnel {

// The one writer of every media-server response head. Pure; any thread.
class HTTPResponse {
public:
    // "OK" for 200 and every status the server does not use.
    static QString reasonPhrase(int status);

    // The status line, Content-Type, Content-Length, "Connection: close", "Cache-Control:
    // no-store", "X-Content-Type-Options: nosniff", then `headers` sorted by name (character
    // codes, upper case first), each line ended by CR LF, then the empty line. None when the
    // content type or a header name or value holds CR or LF: such a head could smuggle lines
    // of its own, and the caller answers 500 instead.
    static std::optional<QByteArray> head(int status, const QString& contentType, qint64 contentLength,
                                          const std::map<QString, QString>& headers = {});

    // A complete answer of status 500 with no body, for when a head can't be written.
    static QByteArray internalErrorHead();
};

} // namespace varnel
