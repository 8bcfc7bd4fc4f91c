/*
 * Frames a list of file paths as a length-prefixed JSON message and parses one back from a growing
 * buffer. encode() and read() share no state, so the caller keeps the bytes received and calls
 * read() again with all of them while it answers Incomplete.
 */
#include "shell/SingleInstanceMessage.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace varnel::SingleInstanceMessage {

QByteArray encode(const QStringList& paths)
{
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("files"), QJsonArray::fromStringList(paths)}})
                                .toJson(QJsonDocument::Compact);
    QByteArray message(kHeaderBytes, '\0');
    // The prefix counts the JSON bytes without itself: {"files":["/a"]} is 16 bytes, so the header
    // holds 16 and the message is 20 bytes long.
    qToBigEndian(quint32(json.size()), message.data());
    return message + json;
}

Reading read(const QByteArray& received)
{
    using State = Reading::State;
    if (received.size() < kHeaderBytes)
        return {State::Incomplete, {}};
    const quint32 length = qFromBigEndian<quint32>(received.constData());
    // Tested before the body's arrival, so an oversized length is refused as soon as the header is
    // in.
    if (length > kMaxBodyBytes)
        return {State::Invalid, {}};
    if (received.size() < kHeaderBytes + qsizetype(length))
        return {State::Incomplete, {}};

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(received.mid(kHeaderBytes, length), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {State::Invalid, {}};
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!files.isArray())
        return {State::Invalid, {}};
    QStringList paths;
    for (const QJsonValue& entry : files.toArray()) {
        if (!entry.isString() || !QDir::isAbsolutePath(entry.toString()))
            return {State::Invalid, {}};
        paths.append(entry.toString());
    }
    return {State::Complete, paths};
}

} // namespace varnel::SingleInstanceMessage
