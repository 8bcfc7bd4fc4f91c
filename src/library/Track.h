#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace varnel {

// One item of the media library. `id` is the file's absolute, standardised path and is the
// track's identity everywhere. A plain value; crosses threads freely.
struct Track {
    QString id;
    QString title;
    QString artist;
    QString album;
    QString genre;
    double durationSeconds = 0;
    qint64 rating = 0;    // 0...5 stars, 0 = unrated
    qint64 playCount = 0; // completed plays
    QDateTime addedAt;    // UTC, millisecond precision when stored

    friend bool operator==(const Track&, const Track&) = default;

    // JSON under keys named after the fields; the date as seconds since 1 January 2001.
    QJsonObject toJson() const;
    // All nine keys are required; nothing when one is missing or of the wrong type, or when
    // "addedAt" is no date.
    static std::optional<Track> fromJson(const QJsonObject& object);
};

} // namespace varnel

Q_DECLARE_METATYPE(varnel::Track)
