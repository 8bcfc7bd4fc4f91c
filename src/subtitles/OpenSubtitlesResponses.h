#pragma once

#include "subtitles/SubtitleSearchResult.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// The readers of the subtitle service's JSON answers. Each takes the whole body; a body that
// is not a JSON object, or lacks its required field, gives none (the client's badResponse).
// A value counts only with its expected JSON type: an integer field holding a fraction, or
// a string field holding a number, is missing. Pure; any thread.
namespace OpenSubtitlesResponses {

struct DownloadLink {
    QString link;
    std::optional<qint64> remaining;
};

// "data": the hits in the service's order; elements that yield no result are skipped.
std::optional<QList<SubtitleSearchResult>> parseSearch(const QByteArray& body);
// One element of "data"; none without attributes → files[0] → file_id.
std::optional<SubtitleSearchResult> parseResult(const QJsonObject& element);
// "link" (a string that forms a URL) and the optional "remaining".
std::optional<DownloadLink> parseDownload(const QByteArray& body);
// "token".
std::optional<QString> parseLogin(const QByteArray& body);
// "data" (an object) → its optional "remaining_downloads"; the outer none is a bad answer.
std::optional<std::optional<qint64>> parseUserInfo(const QByteArray& body);

} // namespace OpenSubtitlesResponses

} // namespace varnel
