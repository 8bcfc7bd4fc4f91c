/*
 * Turns a bookmark ledger into JSON bytes and back, and writes it to disk. encode() builds one
 * object for markers and one for resume positions; decode() checks the type at each level before
 * it reads a value and fills a local ledger, which is returned only when the whole input has
 * passed. The first failure sets *error and ends the decode, so `error` must not be null there.
 * save() hands the encoded bytes to AtomicFile, while reading the file is left to the caller.
 */
#include "playback/BookmarkStore.h"

#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace varnel {
namespace {

QJsonObject encodeMarker(const TrackBookmark& marker)
{
    QJsonObject object;
    object.insert(QStringLiteral("createdAt"), toReferenceSeconds(marker.createdAt));
    // QUuid writes lower-case digits, hence the conversion. QUuid::fromString() takes either case,
    // with or without braces, so decodeMarker() needs no step back.
    object.insert(QStringLiteral("id"), marker.id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(QStringLiteral("name"), marker.name);
    // JSON has no NaN or infinity; writing one would make the whole file unreadable.
    object.insert(QStringLiteral("position"), std::isfinite(marker.positionSeconds) ? marker.positionSeconds : 0.0);
    object.insert(QStringLiteral("trackID"), marker.trackID);
    return object;
}

std::optional<TrackBookmark> decodeMarker(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        *error = QStringLiteral("A bookmark is not an object.");
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue createdAt = object.value(QStringLiteral("createdAt"));
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue position = object.value(QStringLiteral("position"));
    const QJsonValue trackID = object.value(QStringLiteral("trackID"));
    if (!createdAt.isDouble() || !id.isString() || !name.isString() || !position.isDouble() || !trackID.isString()) {
        *error = QStringLiteral("A bookmark lacks a member or has one of the wrong type.");
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(id.toString());
    // fromString() reports bad text as a null UUID, not through an error.
    if (uuid.isNull()) {
        *error = QStringLiteral("A bookmark's id is not a UUID.");
        return std::nullopt;
    }
    const QDateTime created = fromReferenceSeconds(createdAt.toDouble());
    if (!created.isValid()) {
        *error = QStringLiteral("A bookmark's date is out of range.");
        return std::nullopt;
    }
    return TrackBookmark{uuid, trackID.toString(), name.toString(), position.toDouble(), created};
}

} // namespace

QString BookmarkStore::defaultPath()
{
    return AppPaths::appSupportFile(QStringLiteral("bookmarks.json"));
}

QByteArray BookmarkStore::encode(const BookmarkLedger& ledger)
{
    // QJsonObject keeps its members sorted by name, which gives the file's sorted layout.
    QJsonObject markers;
    // Each array keeps the order in which the track's markers were added, and decode() reads it
    // back in that order.
    for (const auto& [trackID, list] : ledger.markersByTrack) {
        QJsonArray array;
        for (const TrackBookmark& marker : list)
            array.append(encodeMarker(marker));
        markers.insert(trackID, array);
    }
    QJsonObject resume;
    for (const auto& [trackID, seconds] : ledger.resumeByTrack)
        resume.insert(trackID, seconds);
    QJsonObject root;
    root.insert(QStringLiteral("markersByTrack"), markers);
    root.insert(QStringLiteral("resumeByTrack"), resume);
    QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // A '/' can only occur inside strings in compact JSON; escape it as the original files do.
    bytes.replace('/', "\\/");
    return bytes;
}

std::optional<BookmarkLedger> BookmarkStore::decode(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    // A file that holds just an array parses without an error, so the top level is checked
    // separately.
    if (!document.isObject()) {
        *error = QStringLiteral("The file does not hold an object.");
        return std::nullopt;
    }
    const QJsonObject root = document.object();
    const QJsonValue markers = root.value(QStringLiteral("markersByTrack"));
    const QJsonValue resume = root.value(QStringLiteral("resumeByTrack"));
    // Both members must be there even when they have no entries: an empty ledger is written as two
    // empty objects.
    if (!markers.isObject() || !resume.isObject()) {
        *error = QStringLiteral("The file lacks \"markersByTrack\" or \"resumeByTrack\".");
        return std::nullopt;
    }
    BookmarkLedger ledger;
    const QJsonObject markerObject = markers.toObject();
    for (auto it = markerObject.begin(); it != markerObject.end(); ++it) {
        if (!it.value().isArray()) {
            *error = QStringLiteral("A track's bookmarks are not a list.");
            return std::nullopt;
        }
        std::vector<TrackBookmark> list;
        for (const QJsonValue& value : it.value().toArray()) {
            std::optional<TrackBookmark> marker = decodeMarker(value, error);
            // decodeMarker() has set *error. One bad marker fails the whole decode: a ledger with
            // markers left out would look complete to the caller, and the next save would make the
            // loss permanent.
            if (!marker)
                return std::nullopt;
            list.push_back(std::move(*marker));
        }
        // A QJsonObject holds each key once, so emplace() always inserts here.
        ledger.markersByTrack.emplace(it.key(), std::move(list));
    }
    const QJsonObject resumeObject = resume.toObject();
    for (auto it = resumeObject.begin(); it != resumeObject.end(); ++it) {
        // Whole numbers and fractions both count as doubles, so 95 and 95.5 are equally valid.
        if (!it.value().isDouble()) {
            *error = QStringLiteral("A resume position is not a number.");
            return std::nullopt;
        }
        ledger.resumeByTrack.emplace(it.key(), it.value().toDouble());
    }
    return ledger;
}

bool BookmarkStore::save(const BookmarkLedger& ledger, QString* error) const
{
    return AtomicFile::write(m_filePath, encode(ledger), error);
}

} // namespace varnel
