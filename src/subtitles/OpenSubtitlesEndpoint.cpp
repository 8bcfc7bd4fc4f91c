/*
 * Builds the endpoint from macros that must expand to string literals; leaving one undefined stops
 * the compilation.
 */
#include "subtitles/OpenSubtitlesEndpoint.h"

namespace varnel {

OpenSubtitlesEndpoint OpenSubtitlesEndpoint::builtIn()
{
    return {QUrl(QStringLiteral(VARNEL_OPENSUBTITLES_REST_BASE)), QUrl(QStringLiteral(VARNEL_OPENSUBTITLES_HOME_PAGE)),
            QUrl(QStringLiteral(VARNEL_OPENSUBTITLES_TERMS_PAGE)), QStringLiteral(VARNEL_OPENSUBTITLES_SITE_NAME)};
}

} // namespace varnel
