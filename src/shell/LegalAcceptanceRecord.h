#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace varnel::LegalAcceptance {

// One acceptance of the legal documents, and the stored form of the history of them: the
// compact JSON array of records. Plain values; any thread.
enum class Action { AcceptAndContinue };
QString actionRawValue(Action action);
std::optional<Action> actionFromRawValue(const QString& raw);

struct Record {
    QString eventID;
    Action action = Action::AcceptAndContinue;
    QString eulaVersion;
    QString eulaSHA256;
    QString scheduleVersion;
    QString scheduleSHA256;
    QString privacyVersion;
    QString privacySHA256;
    QString noticesVersion;
    QString noticesSHA256;
    QString appVersion;
    QString appBuild;
    QString acceptedAtUTC; // "2026-11-12T09:30:05Z"
    QString interfaceVersion;
    QString locale;
    bool agreedToTerms = false;
    bool acknowledgedPrivacy = false;

    bool operator==(const Record&) const = default;

    QJsonObject toJson() const;
    // Every one of the 17 keys is required with its type; extra keys are ignored.
    static std::optional<Record> fromJson(const QJsonValue& value);
};

QByteArray encodeHistory(const QList<Record>& records);
// Every element must be a complete record; nullopt otherwise.
std::optional<QList<Record>> decodeHistory(const QByteArray& json);

} // namespace varnel::LegalAcceptance
