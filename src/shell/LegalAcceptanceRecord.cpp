/*
 * Converts acceptance records to and from JSON, strictly on the way in. encodeHistory() builds an
 * array from Record::toJson(), and decodeHistory() passes each element to Record::fromJson(). One
 * bad element rejects the whole list, so a caller never gets a shortened history that it might
 * write back over the full one.
 */
#include "shell/LegalAcceptanceRecord.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace varnel::LegalAcceptance {
namespace {

// The 14 keys that must hold strings; "action" and the two flags are checked separately, which
// makes 17. A new string field has to be added here as well as in toJson() and fromJson().
constexpr const char* kStringKeys[] = {
    "eventID",        "eulaVersion",  "eulaSHA256",    "scheduleVersion", "scheduleSHA256", "privacyVersion",
    "privacySHA256",  "noticesVersion", "noticesSHA256", "appVersion",    "appBuild",       "acceptedAtUTC",
    "interfaceVersion", "locale",
};

} // namespace

QString actionRawValue(Action action)
{
    // There is no default case, so compilers that check enum switches can warn when a new action
    // lacks its text. The return below is reached only by a value outside the enum.
    switch (action) {
    case Action::AcceptAndContinue:
        return QStringLiteral("accept_and_continue");
    }
    return {};
}

// Must accept each text actionRawValue() produces, or stored records with that action become
// unreadable.
std::optional<Action> actionFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("accept_and_continue"))
        return Action::AcceptAndContinue;
    return std::nullopt;
}

QJsonObject Record::toJson() const
{
    // Key spellings must match those read in fromJson(). Their order here doesn't matter, because
    // QJsonObject keeps its keys sorted.
    return QJsonObject{
        {QStringLiteral("eventID"), eventID},
        {QStringLiteral("action"), actionRawValue(action)},
        {QStringLiteral("eulaVersion"), eulaVersion},
        {QStringLiteral("eulaSHA256"), eulaSHA256},
        {QStringLiteral("scheduleVersion"), scheduleVersion},
        {QStringLiteral("scheduleSHA256"), scheduleSHA256},
        {QStringLiteral("privacyVersion"), privacyVersion},
        {QStringLiteral("privacySHA256"), privacySHA256},
        {QStringLiteral("noticesVersion"), noticesVersion},
        {QStringLiteral("noticesSHA256"), noticesSHA256},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("appBuild"), appBuild},
        {QStringLiteral("acceptedAtUTC"), acceptedAtUTC},
        {QStringLiteral("interfaceVersion"), interfaceVersion},
        {QStringLiteral("locale"), locale},
        {QStringLiteral("agreedToTerms"), agreedToTerms},
        {QStringLiteral("acknowledgedPrivacy"), acknowledgedPrivacy},
    };
}

std::optional<Record> Record::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    for (const char* key : kStringKeys) {
        // A missing key yields an undefined value, which is not a string, so this one test covers
        // both absence and a wrong type. An empty string passes.
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    const QJsonValue agreed = object.value(QLatin1String("agreedToTerms"));
    const QJsonValue acknowledged = object.value(QLatin1String("acknowledgedPrivacy"));
    const QJsonValue rawAction = object.value(QLatin1String("action"));
    // Flags must be real JSON booleans: 1 or "true" is refused rather than converted.
    if (!agreed.isBool() || !acknowledged.isBool() || !rawAction.isString())
        return std::nullopt;
    const auto action = actionFromRawValue(rawAction.toString());
    // An unknown action fails the record, and through decodeHistory() the whole history, rather
    // than being mapped to a known one.
    if (!action)
        return std::nullopt;
    // The types were checked above, so toString() can't hide a wrong type behind an empty string.
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)).toString(); };
    Record record;
    record.eventID = text("eventID");
    record.action = *action;
    record.eulaVersion = text("eulaVersion");
    record.eulaSHA256 = text("eulaSHA256");
    record.scheduleVersion = text("scheduleVersion");
    record.scheduleSHA256 = text("scheduleSHA256");
    record.privacyVersion = text("privacyVersion");
    record.privacySHA256 = text("privacySHA256");
    record.noticesVersion = text("noticesVersion");
    record.noticesSHA256 = text("noticesSHA256");
    record.appVersion = text("appVersion");
    record.appBuild = text("appBuild");
    record.acceptedAtUTC = text("acceptedAtUTC");
    record.interfaceVersion = text("interfaceVersion");
    record.locale = text("locale");
    record.agreedToTerms = agreed.toBool();
    record.acknowledgedPrivacy = acknowledged.toBool();
    return record;
}

QByteArray encodeHistory(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    // The compact form adds no line breaks or indentation to the stored bytes.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Record>> decodeHistory(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input is a parse error and gives nullopt, while "[]" is valid and gives an empty list.
    // A single record outside an array is refused too.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Record> records;
    for (const QJsonValue& element : document.array()) {
        std::optional<Record> record = Record::fromJson(element);
        // With two good records and a broken third, the result is nullopt, not a list of two.
        if (!record)
            return std::nullopt;
        records.append(*record);
    }
    return records;
}

} // namespace varnel::LegalAcceptance
