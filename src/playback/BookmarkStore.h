#pragma once

#include "playback/BookmarkLedger.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// The file bookmarks.json: one compact JSON object with sorted member names,
// {"markersByTrack":{key:[marker…]},"resumeByTrack":{key:seconds}}; a marker is
// {"createdAt":seconds since 2001,"id":"UPPER-CASE-UUID","name":…,"position":…,"trackID":…}.
// Slashes in strings are written as "\/" (readers take both). Every listed member is
// required; unknown members are ignored. Any thread, one store per file.
class BookmarkStore {
public:
    explicit BookmarkStore(QString filePath)
        : m_filePath(std::move(filePath))
    {
    }

    // AppPaths::appSupport() + "/bookmarks.json".
    static QString defaultPath();

    QString filePath() const { return m_filePath; }

    static QByteArray encode(const BookmarkLedger& ledger);
    // nullopt with *error set when the bytes are not a complete ledger.
    static std::optional<BookmarkLedger> decode(const QByteArray& bytes, QString* error);

    // Writes the ledger atomically, creating the folder. False with *error on failure.
    bool save(const BookmarkLedger& ledger, QString* error) const;

private:
    QString m_filePath;
};

} // namespace varnel
