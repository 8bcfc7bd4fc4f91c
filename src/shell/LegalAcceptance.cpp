/*
 * Reads, extends and judges the stored list of acceptances. Store::load() sorts what it finds
 * under the history key into records, nothing, or something unreadable, and both append() and
 * hasAcceptedCurrent() start from that answer. An append rewrites the whole list and reads it back
 * before reporting success. A record counts as current only when its versions, its two flags and
 * its text digests all match the built-in documents.
 */
#include "shell/LegalAcceptance.h"

#include "platform/Crypto.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace varnel::LegalAcceptance {
namespace {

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
    // Catches a document whose text changed while its version string stayed the same. The indexes
    // rely on the order in documentDigests(): licence, schedule, privacy, notices.
    return record.eulaSHA256 == digests[0] && record.scheduleSHA256 == digests[1]
        && record.privacySHA256 == digests[2] && record.noticesSHA256 == digests[3];
}

} // namespace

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

Store::Loaded Store::load() const
{
    const QString key = QLatin1String(kHistoryKey);
    const QJsonValue stored = m_defaults->json(key);
    if (stored.isUndefined())
        return Empty{};
    // The user defaults keep a data value as base64 text; anything else is not data.
    if (!stored.isString())
        return Unreadable{stored};
    // Aborting on errors matters: the default decoding skips invalid characters, so a damaged
    // value could pass as different bytes instead of being reported as unreadable.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toString().toLatin1(),
                                                         QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return Unreadable{stored};
    std::optional<QList<Record>> records = decodeHistory(*decoded);
    if (!records)
        return Unreadable{stored};
    return *records;
}

bool Store::append(const Record& record) const
{
    // Refused before anything is read or written, so the stored history stays as it was.
    if (!record.agreedToTerms || !record.acknowledgedPrivacy)
        return false;
    // Stays empty when nothing was stored or the old value was unreadable; the new record then
    // becomes the first.
    QList<Record> history;
    const Loaded loaded = load();
    if (const auto* records = std::get_if<QList<Record>>(&loaded)) {
        history = *records;
    } else if (const auto* unreadable = std::get_if<Unreadable>(&loaded)) {
        // Never drop what can't be read: copy it aside first and make sure the copy is there.
        const QString base = QLatin1String(kUnreadablePrefix) + record.acceptedAtUTC;
        QString copyKey = base;
        // Finds a key not yet in use. If the base key ending in "2026-11-12T09:30:05Z" is taken,
        // it tries the same key with ".2", then ".3", so an earlier copy is never overwritten.
        for (int suffix = 2; m_defaults->contains(copyKey); ++suffix)
            copyKey = base + QLatin1Char('.') + QString::number(suffix);
        m_defaults->setJson(copyKey, unreadable->stored);
        // Leaving here keeps the unreadable value under the history key, since that key is
        // overwritten only further down.
        if (m_defaults->json(copyKey) != unreadable->stored)
            return false;
    }
    history.append(record);
    const QByteArray encoded = encodeHistory(history);
    m_defaults->setData(QLatin1String(kHistoryKey), encoded);
    return m_defaults->data(QLatin1String(kHistoryKey)) == encoded;
}

bool Store::hasAcceptedCurrent() const
{
    const Loaded loaded = load();
    const auto* records = std::get_if<QList<Record>>(&loaded);
    if (!records)
        return false;
    // The matching record may stand anywhere in the list, so a later record that doesn't match
    // can't cancel it.
    return std::any_of(records->begin(), records->end(), isCurrent);
}

} // namespace varnel::LegalAcceptance
