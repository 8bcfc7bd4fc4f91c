#pragma once

#include <QString>

namespace varnel {

// One search hit of the subtitle service: the first file of one subtitle.
struct SubtitleSearchResult {
    qint64 id = 0;          // the service's file id, used to download it
    QString fileName;       // the file's name at the service
    QString language;       // the language code as the service gave it
    QString release;        // the release the subtitle was made for; may be empty
    qint64 downloadCount = 0;
    bool isHashMatch = false; // matched by the movie hash sent with the search

    bool operator==(const SubtitleSearchResult&) const = default;
};

} // namespace varnel
