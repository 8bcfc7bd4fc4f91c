/*
 * Converts the private world's history and folder list to compact JSON and back. Decoding is all
 * or nothing: one wrong part rejects the whole profile rather than giving a partial one.
 */
#include "secure/SecureProfile.h"

#include "playback/PlayHistoryCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace varnel {

QByteArray SecureProfile::encode() const
{
    QJsonObject object;
    // The codec gives bytes, which are parsed again so that the history nests as an object, not as
    // a string of escaped JSON; decode() reverses this.
    object.insert(QStringLiteral("history"), QJsonDocument::fromJson(encodePlayHistory(history)).object());
    object.insert(QStringLiteral("folderPaths"), QJsonArray::fromStringList(folderPaths));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SecureProfile> SecureProfile::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue history = object.value(QStringLiteral("history"));
    const QJsonValue folders = object.value(QStringLiteral("folderPaths"));
    if (!history.isObject() || !folders.isArray())
        return std::nullopt;
    std::optional<PlayHistory> decodedHistory = decodePlayHistory(QJsonDocument(history.toObject()).toJson(QJsonDocument::Compact));
    if (!decodedHistory)
        return std::nullopt;
    SecureProfile profile{std::move(*decodedHistory), {}};
    for (const QJsonValue& path : folders.toArray()) {
        // An empty array is a valid profile without folders, but ["/a", 5] fails as a whole.
        if (!path.isString())
            return std::nullopt;
        profile.folderPaths.append(path.toString());
    }
    return profile;
}

} // namespace varnel
