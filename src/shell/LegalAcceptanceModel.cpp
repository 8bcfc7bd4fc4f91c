/*
 * Turns a user's acceptance into a complete record and keeps a cached answer to whether the
 * current documents are accepted. The answer is read from the store at construction and again
 * after each record() call, then announced by signal. Changes made to the defaults by other means
 * are not noticed until the next record().
 */
#include "shell/LegalAcceptanceModel.h"

#include "platform/UserDefaults.h"
#include "shell/AppInfo.h"

#include <QLocale>
#include <QUuid>

namespace varnel {

LegalAcceptanceModel& LegalAcceptanceModel::shared()
{
    // Allocated once and never deleted, so it stays valid for code that runs during static
    // destruction at exit.
    static LegalAcceptanceModel* model = new LegalAcceptanceModel(UserDefaults::shared());
    return *model;
}

// The last initialiser reads through m_store, so m_store must stay declared before
// m_hasAcceptedCurrent. An empty clock is replaced here, which lets record() call m_clock without
// a check.
LegalAcceptanceModel::LegalAcceptanceModel(UserDefaults& defaults, Clock clock, QObject* parent)
    : QObject(parent)
    , m_store(defaults)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_hasAcceptedCurrent(m_store.hasAcceptedCurrent())
{
}

bool LegalAcceptanceModel::record(LegalAcceptance::Action action, bool agreedToTerms, bool acknowledgedPrivacy)
{
    using namespace LegalDocuments;
    // These are the same digests and version constants the store compares against, so a record
    // stored with both flags true counts as current at once.
    const auto& digests = LegalAcceptance::documentDigests();
    LegalAcceptance::Record record;
    record.eventID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.action = action;
    record.eulaVersion = QLatin1String(kEulaVersion);
    record.eulaSHA256 = digests[0];
    record.scheduleVersion = QLatin1String(kScheduleVersion);
    record.scheduleSHA256 = digests[1];
    record.privacyVersion = QLatin1String(kPrivacyVersion);
    record.privacySHA256 = digests[2];
    record.noticesVersion = QLatin1String(kNoticesVersion);
    record.noticesSHA256 = digests[3];
    record.appVersion = AppInfo::shortVersion();
    record.appBuild = AppInfo::buildNumber();
    // Whole seconds, UTC, suffix Z: "2026-11-12T09:30:05Z".
    record.acceptedAtUTC = m_clock().toUTC().toString(Qt::ISODate);
    record.interfaceVersion = QLatin1String(kInterfaceVersion);
    record.locale = QLocale::system().name();
    record.agreedToTerms = agreedToTerms;
    record.acknowledgedPrivacy = acknowledgedPrivacy;

    const bool stored = m_store.append(record);
    // Asked of the store rather than taken from `stored`: a refused or failed append can leave an
    // earlier, still valid acceptance in place.
    m_hasAcceptedCurrent = m_store.hasAcceptedCurrent();
    emit hasAcceptedCurrentChanged(m_hasAcceptedCurrent);
    return stored;
}

} // namespace varnel
