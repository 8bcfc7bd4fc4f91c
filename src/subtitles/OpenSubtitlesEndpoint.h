#pragma once

#include <QString>
#include <QUrl>

namespace varnel {

// Where the subtitle service lives: the REST base (an https URL whose path ends in "/api/v1"),
// the home page, the API terms page and the site name shown in the attribution. The build
// sets them (CMake cache values VARNEL_OPENSUBTITLES_*); tests build their own for a fake
// service. Nothing changes them at run time.
struct OpenSubtitlesEndpoint {
    QUrl restBase;
    QUrl homePage;
    QUrl termsPage;
    QString siteName;

    // The values the build was configured with.
    static OpenSubtitlesEndpoint builtIn();
    // The host named in the sign-in notice: the REST base's.
    QString restHost() const { return restBase.host(); }
};

} // namespace varnel
