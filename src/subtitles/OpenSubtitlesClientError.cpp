/*
 * Gives each error kind one developer-facing sentence; only the http kind adds the status and the
 * stored body.
 */
#include "subtitles/OpenSubtitlesClientError.h"

#include "platform/KeychainStore.h"

namespace varnel {

QString OpenSubtitlesClientError::description() const
{
    switch (kind) {
    case Kind::http:
        // The body is appended after arg() has run, so a "%1" inside it stays as it is.
        return QStringLiteral("OpenSubtitles error %1: ").arg(status) + body;
    case Kind::missingKey:
        return QStringLiteral("This build has no OpenSubtitles key (development build).");
    case Kind::badResponse:
        return QStringLiteral("OpenSubtitles sent an unexpected response.");
    case Kind::unreachable:
        return QStringLiteral("OpenSubtitles could not be reached.");
    case Kind::keyringUnavailable:
        return QString::fromLatin1(KeychainStore::kUnavailableMessage);
    }
    return {};
}

} // namespace varnel
