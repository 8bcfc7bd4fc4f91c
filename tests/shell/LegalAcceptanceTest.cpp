/*
 * Tests the acceptance history at two levels: the store, which keeps records as a JSON array under
 * one defaults key, and the model, which stamps a new record with the time and build and signals
 * the outcome. currentRecord supplies a record that counts, and tests spoil parts of it to see it
 * refused or ignored. historyBytes plants a history straight into the defaults, which allows
 * contents that append would reject. A history that can't be read is moved aside under another key
 * before a new one starts.
 */
#include "ProjectVersion.h"
#include "shell/AppInfo.h"
#include "shell/LegalAcceptance.h"
#include "shell/LegalAcceptanceModel.h"

#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::LegalAcceptance;

namespace {

// Builds a record that counts as current: both flags are set, and versions and digests come from
// the documents themselves. The event ID is fixed so that two calls give equal records, which the
// reload check needs. The app version and build are plain samples; a record counts without
// matching the running build.
Record currentRecord(const QString& acceptedAt = QStringLiteral("2026-11-12T09:30:05Z"))
{
    using namespace LegalDocuments;
    // The digests are taken by position: licence, schedule, privacy notice, notices. A different
    // order in documentDigests() would pair versions with the wrong digests.
    const auto& digests = documentDigests();
    Record record;
    record.eventID = QStringLiteral("6B0E1C52-3B7A-4D2E-9F00-1C2D3E4F5A6B");
    record.eulaVersion = QLatin1String(kEulaVersion);
    record.eulaSHA256 = digests[0];
    record.scheduleVersion = QLatin1String(kScheduleVersion);
    record.scheduleSHA256 = digests[1];
    record.privacyVersion = QLatin1String(kPrivacyVersion);
    record.privacySHA256 = digests[2];
    record.noticesVersion = QLatin1String(kNoticesVersion);
    record.noticesSHA256 = digests[3];
    record.appVersion = QStringLiteral("1.0");
    record.appBuild = QStringLiteral("1");
    record.acceptedAtUTC = acceptedAt;
    record.interfaceVersion = QLatin1String(kInterfaceVersion);
    record.locale = QStringLiteral("en_GB");
    record.agreedToTerms = true;
    record.acknowledgedPrivacy = true;
    return record;
}

// An empty list gives the bytes "[]", a stored history without records, which is not the same as a
// missing key.
QByteArray historyBytes(const QList<QJsonObject>& objects)
{
    QJsonArray array;
    for (const auto& object : objects)
        array.append(object);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Members are built in the order declared: the folder, then the defaults file inside it, then the
// store that works on those defaults. Reordering them would use a member before it exists.
class LegalStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    UserDefaults defaults{dir.file(QStringLiteral("defaults.json"))};
    Store store{defaults};
};

} // namespace

TEST(LegalDocumentsTest, TextsKeepTheirLayoutAndTheLicenceCarriesTheSchedule)
{
    using namespace LegalDocuments;
    const QString schedule = text(Document::Schedule);
    const QString licence = text(Document::Licence);
    EXPECT_TRUE(licence.startsWith(QStringLiteral(
        "Olvex Varnel Media Player — End User Licence Agreement and Product Schedule\n\n")));
    EXPECT_TRUE(licence.endsWith(QStringLiteral("\n\n") + schedule));
    EXPECT_TRUE(licence.contains(QLatin1String(kScheduleVersion)));
    EXPECT_TRUE(schedule.startsWith(QStringLiteral("Varnel Product Schedule\n\n")));
    EXPECT_TRUE(text(Document::Privacy).startsWith(QStringLiteral("Olvex Varnel Media Player — Privacy Notice\n\n")));
    EXPECT_TRUE(text(Document::Notices).startsWith(
        QStringLiteral("Olvex Varnel Media Player — Third-Party Notices\n\n")));
    for (Document document : kAll)
        EXPECT_TRUE(text(document).contains(versionIdentifier(document)));
    // SHA-256 gives 32 bytes, so its hexadecimal form has 64 digits; only lower case is accepted.
    for (const QString& digest : documentDigests())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(digest).hasMatch()) << digest.toStdString();
    EXPECT_EQ(documentDigests()[0], digest(licence));
}

TEST_F(LegalStoreTest, AppendingToNothingStoresOneRecordThatCounts)
{
    // A missing history is reported as Empty, apart from Unreadable, because there is nothing to
    // copy aside.
    EXPECT_TRUE(std::holds_alternative<Store::Empty>(store.load()));
    EXPECT_FALSE(store.hasAcceptedCurrent());

    ASSERT_TRUE(store.append(currentRecord()));

    const QJsonDocument stored = QJsonDocument::fromJson(defaults.data(QLatin1String(kHistoryKey)));
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.array().size(), 1);
    const QJsonObject object = stored.array().at(0).toObject();
    // The 16 fields set in currentRecord plus "action" make 17. A field added to the stored form
    // has to be counted here too.
    EXPECT_EQ(object.size(), 17);
    EXPECT_EQ(object.value(QStringLiteral("action")).toString(), QStringLiteral("accept_and_continue"));
    EXPECT_TRUE(object.value(QStringLiteral("agreedToTerms")).isBool());
    EXPECT_TRUE(store.hasAcceptedCurrent());

    // Survives a reload from the file.
    UserDefaults reread(defaults.filePath());
    const auto loaded = Store(reread).load();
    ASSERT_TRUE(std::holds_alternative<QList<Record>>(loaded));
    EXPECT_EQ(std::get<QList<Record>>(loaded).front(), currentRecord());
}

TEST_F(LegalStoreTest, RecordsThatDoNotMatchTheCurrentDocumentsDoNotCount)
{
    // Each record breaks a single condition and keeps the rest current: one digest, one version or
    // one flag. If any of the three checks were dropped, the history planted below would count as
    // accepted.
    Record staleDigest = currentRecord();
    staleDigest.eulaSHA256 = QString(64, QLatin1Char('0'));
    Record oldVersion = currentRecord();
    oldVersion.privacyVersion = QStringLiteral("VARNEL-PRIVACY-2025-01-01");
    Record notAcknowledged = currentRecord();
    notAcknowledged.acknowledgedPrivacy = false;

    // Planted directly, since append refuses a record whose privacy flag is off.
    defaults.setData(QLatin1String(kHistoryKey),
                     historyBytes({staleDigest.toJson(), oldVersion.toJson(), notAcknowledged.toJson()}));
    EXPECT_FALSE(store.hasAcceptedCurrent());

    // Any current record counts, wherever it stands.
    defaults.setData(QLatin1String(kHistoryKey), historyBytes({oldVersion.toJson(), currentRecord().toJson()}));
    EXPECT_TRUE(store.hasAcceptedCurrent());
    defaults.setData(QLatin1String(kHistoryKey), historyBytes({currentRecord().toJson(), oldVersion.toJson()}));
    EXPECT_TRUE(store.hasAcceptedCurrent());
}

TEST_F(LegalStoreTest, ARecordWithAnUntickedBoxIsRefused)
{
    // Starting from a stored empty array lets the final comparison notice any write, even one that
    // only rewrote the key.
    defaults.setData(QLatin1String(kHistoryKey), historyBytes({}));
    const QJsonValue before = defaults.json(QLatin1String(kHistoryKey));
    // Each flag is off once while the other is on, so neither can stand in for both.
    for (auto [agreed, acknowledged] : {std::pair{false, true}, std::pair{true, false}}) {
        Record record = currentRecord();
        record.agreedToTerms = agreed;
        record.acknowledgedPrivacy = acknowledged;
        EXPECT_FALSE(store.append(record));
    }
    EXPECT_EQ(defaults.json(QLatin1String(kHistoryKey)), before);
}

// One way of spoiling the history: plant writes the bad value under the history key, and name
// becomes the suffix of the test's name.
struct UnreadableCase {
    const char* name;
    std::function<void(UserDefaults&)> plant;
};

class LegalUnreadableTest : public LegalStoreTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Follows an unreadable history through an append: load reports it, the new record's arrival
// copies it to a free key, and the history then holds that record alone.
TEST_P(LegalUnreadableTest, IsCopiedAsideBeforeTheHistoryRestarts)
{
    GetParam().plant(defaults);
    const QJsonValue planted = defaults.json(QLatin1String(kHistoryKey));
    ASSERT_TRUE(std::holds_alternative<Store::Unreadable>(store.load()));
    EXPECT_FALSE(store.hasAcceptedCurrent());

    // The copy's key is the prefix followed by the new record's acceptance time. With that key and
    // its ".2" variant both taken, the copy has to land on ".3" and leave the earlier ones
    // untouched.
    const QString base = QLatin1String(kUnreadablePrefix) + QStringLiteral("2026-11-12T09:30:05Z");
    defaults.setString(base, QStringLiteral("taken"));
    defaults.setString(base + QStringLiteral(".2"), QStringLiteral("taken too"));

    ASSERT_TRUE(store.append(currentRecord()));

    // Comparing JSON values also checks the type: the planted number 7 must come back as a number,
    // not as text.
    EXPECT_EQ(defaults.json(base + QStringLiteral(".3")), planted);
    EXPECT_EQ(defaults.string(base), QStringLiteral("taken"));
    const auto loaded = store.load();
    ASSERT_TRUE(std::holds_alternative<QList<Record>>(loaded));
    // Nothing is salvaged from the old value. In the ElementWithoutLocale case its first element
    // is a valid record, yet the size is 1 and not 2.
    EXPECT_EQ(std::get<QList<Record>>(loaded).size(), 1);
    EXPECT_TRUE(store.hasAcceptedCurrent());
}

// The cases go from the outside in: a value of the wrong type, data that is not JSON, then JSON
// whose records break the expected shape.
INSTANTIATE_TEST_SUITE_P(
    Values, LegalUnreadableTest,
    ::testing::Values(
        UnreadableCase{"TextNotData", [](UserDefaults& d) { d.setString(QLatin1String(kHistoryKey), QStringLiteral("hello")); }},
        UnreadableCase{"Number", [](UserDefaults& d) { d.setInteger(QLatin1String(kHistoryKey), 7); }},
        UnreadableCase{"DataNotJson", [](UserDefaults& d) { d.setData(QLatin1String(kHistoryKey), "not json"); }},
        UnreadableCase{"ElementWithoutLocale",
                       [](UserDefaults& d) {
                           QJsonObject object = currentRecord().toJson();
                           object.remove(QStringLiteral("locale"));
                           // The valid record comes first to show that one bad element makes the
                           // whole history unreadable.
                           d.setData(QLatin1String(kHistoryKey), historyBytes({currentRecord().toJson(), object}));
                       }},
        UnreadableCase{"UnknownAction",
                       [](UserDefaults& d) {
                           QJsonObject object = currentRecord().toJson();
                           object.insert(QStringLiteral("action"), QStringLiteral("accept_later"));
                           d.setData(QLatin1String(kHistoryKey), historyBytes({object}));
                       }},
        UnreadableCase{"FlagAsNumber",
                       [](UserDefaults& d) {
                           QJsonObject object = currentRecord().toJson();
                           // A number is not accepted for a flag, even one that would convert to
                           // true.
                           object.insert(QStringLiteral("agreedToTerms"), 1);
                           d.setData(QLatin1String(kHistoryKey), historyBytes({object}));
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LegalAcceptanceModelTest, RecordsAnAcceptanceAndNotifiesEveryTime)
{
    test::TempDir dir;
    UserDefaults defaults(dir.file(QStringLiteral("defaults.json")));
    // 23:59:59 in a zone five hours ahead of UTC is 18:59:59 UTC the same day.
    const QDateTime localMoment(QDate(2026, 11, 12), QTime(23, 59, 59), QTimeZone(5 * 3600));
    // The clock is passed in, so the time stamped on the records is known beforehand.
    LegalAcceptanceModel model(defaults, [&] { return localMoment; });
    QSignalSpy changes(&model, &LegalAcceptanceModel::hasAcceptedCurrentChanged);
    EXPECT_FALSE(model.hasAcceptedCurrent());

    EXPECT_FALSE(model.record(Action::AcceptAndContinue, false, true));
    EXPECT_FALSE(model.hasAcceptedCurrent());
    // The refused attempt signals too, although the answer stayed false. That gives 1 here and 3
    // after the two acceptances below.
    EXPECT_EQ(changes.count(), 1);
    // A refusal leaves no key behind, not even an empty array.
    EXPECT_FALSE(defaults.contains(QLatin1String(kHistoryKey)));

    EXPECT_TRUE(model.record(Action::AcceptAndContinue, true, true));
    EXPECT_TRUE(model.record(Action::AcceptAndContinue, true, true));
    EXPECT_TRUE(model.hasAcceptedCurrent());
    EXPECT_EQ(changes.count(), 3);

    const auto records = std::get<QList<Record>>(Store(defaults).load());
    ASSERT_EQ(records.size(), 2);
    // Both acceptances carry the same fixed time, so the event ID is what tells them apart.
    EXPECT_NE(records[0].eventID, records[1].eventID);
    EXPECT_EQ(records[0].eventID, records[0].eventID.toUpper());
    // A UUID has 32 hexadecimal digits and 4 hyphens, 36 characters without braces.
    EXPECT_EQ(records[0].eventID.size(), 36);
    EXPECT_EQ(records[0].acceptedAtUTC, QStringLiteral("2026-11-12T18:59:59Z"));
    EXPECT_EQ(records[0].interfaceVersion, QStringLiteral("VARNEL-ACCEPT-UI-2026-11-05"));
    // The build's own version, as project(VERSION …) gives it.
    const AppInfo::VersionTexts build = AppInfo::versionTexts(test::projectVersionInCMakeLists());
    EXPECT_EQ(records[0].appVersion, build.shortVersion);
    EXPECT_EQ(records[0].appBuild, build.buildNumber);
    EXPECT_NE(records[0].appVersion, QStringLiteral("1.0"));

    // A model created later starts from the stored answer.
    EXPECT_TRUE(LegalAcceptanceModel(defaults).hasAcceptedCurrent());
}
