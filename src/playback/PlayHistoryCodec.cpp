/*
 * Turns a play history into JSON bytes and back. Both directions share the member names and kind
 * words below, and dates cross as plain numbers through the reference-date helpers. Decoding
 * checks each entry before adding it and gives up at the first bad one, so a caller gets the full
 * history or nothing.
 */
#include "playback/PlayHistoryCodec.h"

#include "platform/ReferenceDate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnel {
namespace {
// These strings are part of the stored format: renaming one makes histories stored earlier with it
// fail to decode.
const QString kEntries = QStringLiteral("entries");
const QString kTrackID = QStringLiteral("trackID");
const QString kKind = QStringLiteral("kind");
const QString kLastPlayedAt = QStringLiteral("lastPlayedAt");
const QString kPosition = QStringLiteral("position");
const QString kMusic = QStringLiteral("music");
const QString kVideo = QStringLiteral("video");
} // namespace

QByteArray encodePlayHistory(const PlayHistory& history)
{
    QJsonArray entries;
    for (const PlayHistoryEntry& entry : history.entries) {
        QJsonObject object;
        object.insert(kTrackID, entry.trackID);
        // Every kind other than Music is written as video, so a further kind needs its own word
        // here and in the decoder.
        object.insert(kKind, entry.kind == PlayHistoryEntry::Kind::Music ? kMusic : kVideo);
        object.insert(kLastPlayedAt, toReferenceSeconds(entry.lastPlayedAt));
        object.insert(kPosition, entry.positionSeconds);
        entries.append(object);
    }
    return QJsonDocument(QJsonObject{{kEntries, entries}}).toJson(QJsonDocument::Compact);
}

std::optional<PlayHistory> decodePlayHistory(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing member reads as an undefined value, so this one check covers absence and wrong
    // type; an empty array gives an empty history.
    const QJsonValue entries = document.object().value(kEntries);
    if (!entries.isArray())
        return std::nullopt;
    PlayHistory history;
    for (const QJsonValue& value : entries.toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue trackID = object.value(kTrackID);
        const QJsonValue kind = object.value(kKind);
        const QJsonValue lastPlayedAt = object.value(kLastPlayedAt);
        const QJsonValue position = object.value(kPosition);
        if (!trackID.isString() || !kind.isString() || !lastPlayedAt.isDouble() || !position.isDouble())
            return std::nullopt;
        PlayHistoryEntry entry;
        if (kind.toString() == kMusic)
            entry.kind = PlayHistoryEntry::Kind::Music;
        else if (kind.toString() == kVideo)
            entry.kind = PlayHistoryEntry::Kind::Video;
        else
            return std::nullopt;
        entry.trackID = trackID.toString();
        entry.lastPlayedAt = fromReferenceSeconds(lastPlayedAt.toDouble());
        // The type check above accepts numbers of any size, so whether one is a date shows only
        // after conversion.
        if (!entry.lastPlayedAt.isValid())
            return std::nullopt;
        entry.positionSeconds = position.toDouble();
        history.entries.push_back(std::move(entry));
    }
    return history;
}

} // namespace varnel
