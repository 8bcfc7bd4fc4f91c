#pragma once

#include "collections/Playlist.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace varnel {

// The file playlists.json: {"playlists":[{"createdAt":…,"id":…,"name":…,"trackIDs":[…],
// "updatedAt":…}]}, compact, keys sorted, "/" written as "\/", ids as upper-case UUIDs, dates
// in seconds since 1 January 2001 with their fraction. A reader takes any layout and key
// order, either slash, either case of UUID; unknown keys are ignored; a missing, null or
// mistyped key, or an id that is no UUID, makes the whole file unreadable.
// QtCore only (the fuzz target builds it alone); any thread, one store per file.
class PlaylistStore {
public:
    explicit PlaylistStore(QString filePath)
        : m_filePath(std::move(filePath))
    {
    }

    QString filePath() const { return m_filePath; }

    static QByteArray encode(const PlaylistCollection& collection);
    // nullopt with *error set when the bytes are not a complete collection.
    static std::optional<PlaylistCollection> decode(const QByteArray& bytes, QString* error);

    // Creates the folder, then writes the file atomically. False with *error on failure.
    bool save(const PlaylistCollection& collection, QString* error) const;

private:
    QString m_filePath;
};

// A UUID in the 36-character hyphenated form (8-4-4-4-12 hexadecimal digits, either case);
// nothing for any other text (braces included).
std::optional<QUuid> uuidFromHyphenated(const QString& text);

} // namespace varnel
