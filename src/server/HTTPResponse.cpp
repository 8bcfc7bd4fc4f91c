/*
 * Assembles a response head as one string and converts it to UTF-8 at the end, giving none as soon
 * as a supplied piece would break the line structure. The phrase in the status line comes from a
 * fixed table, and the fallback head for a refused one goes through the same builder.
 */
#include "server/HTTPResponse.h"

namespace varnel {

QString HTTPResponse::reasonPhrase(int status)
{
    switch (status) {
    case 206: return QStringLiteral("Partial Content");
    case 302: return QStringLiteral("Found");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 405: return QStringLiteral("Method Not Allowed");
    case 416: return QStringLiteral("Range Not Satisfiable");
    case 500: return QStringLiteral("Internal Server Error");
    case 503: return QStringLiteral("Service Unavailable");
    default: return QStringLiteral("OK");
    }
}

namespace {

bool holdsLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

std::optional<QByteArray> HTTPResponse::head(int status, const QString& contentType, qint64 contentLength,
                                             const std::map<QString, QString>& headers)
{
    if (holdsLineBreak(contentType))
        return std::nullopt;
    QString text;
    text += QStringLiteral("HTTP/1.1 %1 %2\r\n").arg(status).arg(reasonPhrase(status));
    text += QStringLiteral("Content-Type: ") + contentType + QStringLiteral("\r\n");
    text += QStringLiteral("Content-Length: %1\r\n").arg(contentLength);
    text += QStringLiteral("Connection: close\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n");
    // std::map orders QString keys by UTF-16 code units: character codes for every ASCII name.
    for (const auto& [name, value] : headers) {
        // Tested before the entry is added; a refusal drops the local string, so no partial head
        // reaches the caller.
        if (holdsLineBreak(name) || holdsLineBreak(value))
            return std::nullopt;
        text += name + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n");
    return text.toUtf8();
}

QByteArray HTTPResponse::internalErrorHead()
{
    // Dereferenced without a check because neither refusal in head() can be reached: the constant
    // type holds no line break and there are no extra headers.
    return *head(500, QStringLiteral("text/plain"), 0);
}

} // namespace varnel
