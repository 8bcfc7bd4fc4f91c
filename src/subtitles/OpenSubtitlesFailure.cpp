/*
 * Maps an HTTP status to the sentence the user sees, with the operation deciding what the status
 * means. Specific rows return first, then the 5xx range, then a generic text with the number, so
 * no status yields an empty message. The two helper texts are shared by the login branch and the
 * other one.
 */
#include "subtitles/OpenSubtitlesFailure.h"

namespace varnel {

namespace {

QString tooManyRequests() { return QStringLiteral("Too many requests \u2014 wait a moment and try again."); }

QString refusal(const QString& supportAddress)
{
    return QStringLiteral("OpenSubtitles refused Varnel's access (HTTP 403) \u2014 try again later; if it keeps "
                          "happening, contact ")
        + supportAddress + QLatin1Char('.');
}

} // namespace

QString OpenSubtitlesFailure::message(int status, Operation operation, const QString& supportAddress)
{
    if (operation == Operation::login) {
        if (status == 429)
            return tooManyRequests();
        if (status == 403)
            return refusal(supportAddress);
        // During sign-in a 401 means rejected credentials; in the other branch the same status
        // means the session ran out.
        if (status == 401)
            return QStringLiteral("Wrong email or password.");
    } else {
        if (status == 403)
            return refusal(supportAddress);
        if (status == 401)
            return QStringLiteral("Your OpenSubtitles session has expired \u2014 sign in again.");
        if (status == 429)
            return tooManyRequests();
        // For a search, 406 and 404 fall through to the generic text, such as "OpenSubtitles error
        // 406."
        if (operation == Operation::download && status == 406)
            return QStringLiteral("Daily download quota reached \u2014 sign in for a larger quota, or try again tomorrow.");
        if (operation == Operation::download && status == 404)
            return QStringLiteral("OpenSubtitles has no file for that subtitle.");
    }
    if (status >= 500 && status <= 599)
        return QStringLiteral("OpenSubtitles is having trouble (HTTP %1) \u2014 try again later.").arg(status);
    return QStringLiteral("OpenSubtitles error %1.").arg(status);
}

QString OpenSubtitlesFailure::unreachable()
{
    return QStringLiteral("OpenSubtitles could not be reached.");
}

} // namespace varnel
