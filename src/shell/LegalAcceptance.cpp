#include "shell/LegalAcceptance.h"

#include "platform/Crypto.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace varnel::LegalAcceptance {
namespace {

constexpr const char* kStringKeys[] = {
    "eventID",        "eulaVersion",  "eulaSHA256",    "scheduleVersion", "scheduleSHA256", "privacyVersion",
    "privacySHA256",  "noticesVersion", "noticesSHA256", "appVersion",    "appBuild",       "acceptedAtUTC",
    "interfaceVersion", "locale",
};

bool isCurrent(const Record& record)
{
    using namespace LegalDocuments;
    if (record.eulaVersion != QLatin1String(kEulaVersion) || record.scheduleVersion != QLatin1String(kScheduleVersion)
        || record.privacyVersion != QLatin1String(kPrivacyVersion)
        || record.noticesVersion != QLatin1String(kNoticesVersion))
        return false;
    if (!record.agreedToTerms || !record.acknowledgedPrivacy)
        return false;
    // Digests are computed only once a record names the current identifiers.
    const auto& digests = documentDigests();
    return record.eulaSHA256 == digests[0] && record.scheduleSHA256 == digests[1]
        && record.privacySHA256 == digests[2] && record.noticesSHA256 == digests[3];
}

} // namespace

QString actionRawValue(Action action)
{
    switch (action) {
    case Action::AcceptAndContinue:
        return QStringLiteral("accept_and_continue");
    }
    return {};
}

std::optional<Action> actionFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("accept_and_continue"))
        return Action::AcceptAndContinue;
    return std::nullopt;
}

QString digest(const QString& text)
{
    return crypto::sha256Hex(text.toUtf8());
}

const std::array<QString, 4>& documentDigests()
{
    using LegalDocuments::Document;
    // A function-local static: built once, thread-safe.
    static const std::array<QString, 4> digests{
        digest(LegalDocuments::text(Document::Licence)),
        digest(LegalDocuments::text(Document::Schedule)),
        digest(LegalDocuments::text(Document::Privacy)),
        digest(LegalDocuments::text(Document::Notices)),
    };
    return digests;
}

QJsonObject Record::toJson() const
{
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
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    const QJsonValue agreed = object.value(QLatin1String("agreedToTerms"));
    const QJsonValue acknowledged = object.value(QLatin1String("acknowledgedPrivacy"));
    const QJsonValue rawAction = object.value(QLatin1String("action"));
    if (!agreed.isBool() || !acknowledged.isBool() || !rawAction.isString())
        return std::nullopt;
    const auto action = actionFromRawValue(rawAction.toString());
    if (!action)
        return std::nullopt;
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

Store::Loaded Store::load() const
{
    const QString key = QLatin1String(kHistoryKey);
    const QJsonValue stored = m_defaults->json(key);
    if (stored.isUndefined())
        return Empty{};
    // The user defaults keep a data value as base64 text; anything else is not data.
    if (!stored.isString())
        return Unreadable{stored};
    const auto decoded = QByteArray::fromBase64Encoding(stored.toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Unreadable{stored};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return Unreadable{stored};
    QList<Record> records;
    for (const QJsonValue& element : document.array()) {
        auto record = Record::fromJson(element);
        if (!record)
            return Unreadable{stored};
        records.append(*record);
    }
    return records;
}

bool Store::append(const Record& record) const
{
    if (!record.agreedToTerms || !record.acknowledgedPrivacy)
        return false;
    QList<Record> history;
    const Loaded loaded = load();
    if (const auto* records = std::get_if<QList<Record>>(&loaded)) {
        history = *records;
    } else if (const auto* unreadable = std::get_if<Unreadable>(&loaded)) {
        // Never drop what can't be read: copy it aside first and make sure the copy is there.
        const QString base = QLatin1String(kUnreadablePrefix) + record.acceptedAtUTC;
        QString copyKey = base;
        for (int suffix = 2; m_defaults->contains(copyKey); ++suffix)
            copyKey = base + QLatin1Char('.') + QString::number(suffix);
        m_defaults->setJson(copyKey, unreadable->stored);
        if (m_defaults->json(copyKey) != unreadable->stored)
            return false;
    }
    history.append(record);
    QJsonArray array;
    for (const Record& each : history)
        array.append(each.toJson());
    const QByteArray encoded = QJsonDocument(array).toJson(QJsonDocument::Compact);
    m_defaults->setData(QLatin1String(kHistoryKey), encoded);
    return m_defaults->data(QLatin1String(kHistoryKey)) == encoded;
}

bool Store::hasAcceptedCurrent() const
{
    const Loaded loaded = load();
    const auto* records = std::get_if<QList<Record>>(&loaded);
    if (!records)
        return false;
    return std::any_of(records->begin(), records->end(), isCurrent);
}

} // namespace varnel::LegalAcceptance
