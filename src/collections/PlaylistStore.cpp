/*
 * Turns the playlist collection into JSON bytes and back, and puts those bytes on disk. Writing
 * goes from save() through encode() to one atomic write. Reading goes through decode(), which
 * hands each array element to decodePlaylist() and gives up at the first one that fails, so a
 * caller gets the whole collection or nothing. The key constants serve both directions, so
 * changing one changes the written format and makes existing files undecodable.
 */
#include "collections/PlaylistStore.h"

#include "platform/AtomicFile.h"
#include "platform/ReferenceDate.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnel {
namespace {

const QString kPlaylists = QStringLiteral("playlists");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kID = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kTrackIDs = QStringLiteral("trackIDs");
const QString kUpdatedAt = QStringLiteral("updatedAt");

// ASCII digits and letters only: QChar's own digit test would also let through digits of other
// scripts, which have no place in a UUID.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Missing, null and text values all fail isDouble(), so each of them ends as no date, as does a
// number that gives an invalid QDateTime.
std::optional<QDateTime> dateValue(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QDateTime date = fromReferenceSeconds(value.toDouble());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<Playlist> decodePlaylist(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("A playlist is not an object.");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(kID);
    const QJsonValue name = object.value(kName);
    const QJsonValue tracks = object.value(kTrackIDs);
    const std::optional<QDateTime> createdAt = dateValue(object.value(kCreatedAt));
    const std::optional<QDateTime> updatedAt = dateValue(object.value(kUpdatedAt));
    // QJsonObject gives an undefined value for an absent key, and that fails the type tests just
    // as a wrong type does, so one branch covers both.
    if (!id.isString() || !name.isString() || !tracks.isArray() || !createdAt || !updatedAt) {
        *error = QStringLiteral("A playlist lacks a key or has one of the wrong type.");
        return std::nullopt;
    }
    const std::optional<QUuid> uuid = uuidFromHyphenated(id.toString());
    if (!uuid) {
        *error = QStringLiteral("A playlist's id is not a UUID.");
        return std::nullopt;
    }
    Playlist playlist{*uuid, name.toString(), {}, *createdAt, *updatedAt};
    const QJsonArray trackArray = tracks.toArray();
    playlist.trackIDs.reserve(trackArray.size());
    // Entries keep their order and duplicates; one that is not a string rejects the playlist, and
    // with it the file.
    for (const QJsonValue& track : trackArray) {
        if (!track.isString()) {
            *error = QStringLiteral("A playlist's track is not a path.");
            return std::nullopt;
        }
        playlist.trackIDs.append(track.toString());
    }
    return playlist;
}

} // namespace

std::optional<QUuid> uuidFromHyphenated(const QString& text)
{
    // QUuid::fromString() takes more forms than this, such as one in braces, so length and shape
    // are checked first.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The hyphens sit after groups of 8, 4, 4 and 4 digits: at 8, then 8 + 1 + 4 = 13, 18 and
        // 23, which leaves 12 digits up to 36.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QByteArray PlaylistStore::encode(const PlaylistCollection& collection)
{
    QJsonArray playlists;
    for (const Playlist& playlist : collection.playlists) {
        // QJsonObject keeps its keys sorted, which gives the file's key order.
        QJsonObject object;
        object.insert(kCreatedAt, toReferenceSeconds(playlist.createdAt));
        object.insert(kID, playlist.id.toString(QUuid::WithoutBraces).toUpper());
        object.insert(kName, playlist.name);
        object.insert(kTrackIDs, QJsonArray::fromStringList(playlist.trackIDs));
        object.insert(kUpdatedAt, toReferenceSeconds(playlist.updatedAt));
        playlists.append(object);
    }
    QJsonObject root;
    root.insert(kPlaylists, playlists);
    QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // A '/' or a U+FEFF can only occur inside strings in compact JSON. Qt's reader drops a raw
    // U+FEFF inside a string, so it is written escaped to survive the next read.
    bytes.replace('/', "\\/");
    // These three bytes are U+FEFF in UTF-8, the encoding toJson() writes. A UTF-8 sequence can't
    // match across character boundaries, so no other text is hit.
    bytes.replace("\xEF\xBB\xBF", "\\ufeff");
    return bytes;
}

std::optional<PlaylistCollection> PlaylistStore::decode(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    // object() is empty for a document that holds an array, so the lookup may come before the
    // isObject() test and then yields an undefined value.
    const QJsonValue playlists = document.object().value(kPlaylists);
    if (!document.isObject() || !playlists.isArray()) {
        *error = QStringLiteral("The file has no list of playlists.");
        return std::nullopt;
    }
    PlaylistCollection collection;
    for (const QJsonValue& value : playlists.toArray()) {
        std::optional<Playlist> playlist = decodePlaylist(value, error);
        if (!playlist)
            return std::nullopt;
        collection.playlists.append(std::move(*playlist));
    }
    return collection;
}

bool PlaylistStore::save(const PlaylistCollection& collection, QString* error) const
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("The folder %1 could not be made.").arg(folder);
        return false;
    }
    return AtomicFile::write(m_filePath, encode(collection), error);
}

} // namespace varnel
