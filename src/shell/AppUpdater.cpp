/*
 * Downloads the update feed, compares its newest release with the running version and keeps the
 * outcome in m_state, m_available and m_error. startIfNeeded() must come first; after it, a user's
 * request and the single-shot timer both lead to beginCheck(). The reply ends in finishCheck(),
 * which stores the outcome and arms the timer for the next automatic check. The Checking state
 * keeps a second check from starting while one runs.
 */
#include "shell/AppUpdater.h"

#include "platform/UserDefaults.h"
#include "shell/AppInfo.h"
#include "shell/ShellDefaultsKeys.h"
#include "shell/RelativeTimeText.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <limits>

namespace varnel {

namespace {

constexpr const char* kDisplayName = "Olvex Varnel Media Player";

QString automaticKey() { return QString::fromLatin1(defaults_keys::kUpdateAutomaticChecks); }
QString lastCheckKey() { return QString::fromLatin1(defaults_keys::kUpdateLastCheck); }

} // namespace

// m_enabled reads m_config, not the moved-from parameter, and so relies on m_config being declared
// before it.
AppUpdater::AppUpdater(Config config, UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_defaults(defaults)
    , m_enabled(isAcceptableUpdateUrl(m_config.feedUrl))
{
    if (!m_config.feedUrl.isEmpty() && !m_enabled)
        qWarning("Update checks are off: the feed address must use HTTPS.");
    m_automaticTimer.setSingleShot(true);
    connect(&m_automaticTimer, &QTimer::timeout, this, [this] { beginCheck(false); });
}

AppUpdater::~AppUpdater()
{
    if (m_reply) {
        // abort() emits finished() at once, which would otherwise run finishCheck() in the middle
        // of destruction.
        m_reply->disconnect(this); // no result handling while being destroyed
        m_reply->abort();
    }
}

AppUpdater& AppUpdater::shared()
{
    // Made on first use as a child of the application object, so that object must exist before the
    // first call, and the updater is deleted with it.
    static AppUpdater* instance = new AppUpdater(buildConfig(), UserDefaults::shared(), QCoreApplication::instance());
    return *instance;
}

AppUpdater::Config AppUpdater::buildConfig()
{
    Config config;
    config.feedUrl = buildFeedUrl();
    config.currentVersion = AppInfo::projectVersion();
    config.displayVersion = AppInfo::shortVersion();
    return config;
}

QUrl AppUpdater::buildFeedUrl()
{
#ifdef VARNEL_UPDATE_FEED_URL
    return QUrl(QStringLiteral(VARNEL_UPDATE_FEED_URL));
#else
    return {};
#endif
}

void AppUpdater::startIfNeeded()
{
    if (m_started)
        return;
    // Set before the two calls below, since both test it.
    m_started = true;
    updateCanCheck();
    scheduleAutomaticCheck();
}

void AppUpdater::checkForUpdates()
{
    if (canCheckForUpdates())
        beginCheck(true);
}

bool AppUpdater::canCheckForUpdates() const
{
    return m_started && m_enabled && m_state != CheckState::Checking;
}

bool AppUpdater::automaticallyChecksForUpdates() const
{
    return m_defaults.boolValue(automaticKey(), true);
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (enabled == automaticallyChecksForUpdates())
        return;
    // Sent while the old value can still be read.
    emit automaticallyChecksForUpdatesAboutToChange();
    m_defaults.setBool(automaticKey(), enabled);
    // Stops the pending timer when checks were turned off, or arms it when they were turned on.
    scheduleAutomaticCheck();
    emit automaticallyChecksForUpdatesChanged(enabled);
}

std::optional<QDateTime> AppUpdater::lastCheckDate() const
{
    return m_defaults.date(lastCheckKey());
}

QString AppUpdater::statusText(const QDateTime& now) const
{
    // Tested first, so a stored date from an earlier run is not shown while checks are off.
    if (!m_enabled)
        return QString::fromLatin1(kOffStatus);
    const std::optional<QDateTime> last = lastCheckDate();
    if (!last)
        return QString::fromLatin1(kNoCheckStatus);
    return QStringLiteral("Last checked ") + relativeTimeText(*last, now);
}

QString AppUpdater::resultTitle() const
{
    switch (m_state) {
    case CheckState::UpToDate:
        return QStringLiteral("You're up to date");
    case CheckState::UpdateAvailable:
        return QStringLiteral("A new version of %1 is available").arg(QLatin1String(kDisplayName));
    case CheckState::Failed:
        return QStringLiteral("Couldn't check for updates");
    case CheckState::Checking:
        return QStringLiteral("Checking for updates…");
    case CheckState::Idle:
        break;
    }
    return {};
}

QString AppUpdater::resultDetail() const
{
    switch (m_state) {
    case CheckState::UpToDate:
        return QStringLiteral("%1 %2 is the newest version available.").arg(QLatin1String(kDisplayName), m_config.displayVersion);
    case CheckState::UpdateAvailable:
        // finishCheck() enters this state only with m_available set, so the dereference holds.
        return QStringLiteral("%1 %2 is now available — you have %3.")
            .arg(QLatin1String(kDisplayName), m_available->shortVersion, m_config.displayVersion);
    case CheckState::Failed:
        return m_error;
    case CheckState::Checking:
    case CheckState::Idle:
        break;
    }
    return {};
}

void AppUpdater::beginCheck(bool userInitiated)
{
    // A user's check takes the place of the pending automatic one; finishCheck() arms the timer
    // again.
    m_automaticTimer.stop();
    if (!m_started || !m_enabled || m_state == CheckState::Checking)
        return;
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_userInitiated = userInitiated;
    m_feedTooLarge = false;
    // Noted before the outcome is known, so that a failed check also delays the next automatic
    // one.
    m_lastAttemptUtc = QDateTime::currentDateTimeUtc();
    m_available.reset();
    m_error.clear();

    QNetworkRequest request(m_config.feedUrl);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("OlvexVarnel/%1").arg(m_config.currentVersion));
    // Redirects may not leave HTTPS for plain HTTP (Qt's default policy).
    m_reply = m_network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        // A feed of exactly kMaxFeedBytes is still accepted. The flag must be set before abort(),
        // which emits finished() at once, because finishCheck() reads it to tell this case from a
        // network error.
        if (received > kMaxFeedBytes && !m_feedTooLarge) {
            m_feedTooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
    setState(CheckState::Checking);
}

void AppUpdater::finishCheck(QNetworkReply* reply)
{
    // The reply is still emitting its signal here, so it must not be deleted directly.
    reply->deleteLater();
    // Comes before the error test because the aborted reply also reports an error, whose text
    // would hide the real reason.
    if (m_feedTooLarge) {
        m_error = QStringLiteral("The update feed is too large.");
    } else if (reply->error() != QNetworkReply::NoError) {
        m_error = QStringLiteral("The update server couldn't be reached: ") + reply->errorString();
    } else {
        const AppcastReading reading = readAppcast(reply->readAll());
        m_error = reading.error;
        // A feed without a newest item, or with one equal to or older than the running version,
        // leaves m_available empty and so counts as up to date.
        if (reading.error.isEmpty() && reading.newest
            && compareVersions(reading.newest->version, m_config.currentVersion) > 0)
            m_available = reading.newest;
    }

    // Only a successful check moves the stored date. It is written before the state changes, so
    // listeners to that change already read the new date.
    if (m_error.isEmpty()) {
        m_defaults.setDate(lastCheckKey(), QDateTime::currentDateTimeUtc());
        emit lastCheckDateChanged();
    }
    setState(!m_error.isEmpty() ? CheckState::Failed : m_available ? CheckState::UpdateAvailable : CheckState::UpToDate);
    // Must follow setState(), because nothing is scheduled while the state is Checking.
    scheduleAutomaticCheck();
    emit checkFinished(m_userInitiated);
}

void AppUpdater::setState(CheckState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit checkStateChanged(state);
    // Runs after m_state is set, since canCheckForUpdates() depends on it.
    updateCanCheck();
}

void AppUpdater::scheduleAutomaticCheck()
{
    m_automaticTimer.stop();
    if (!m_started || !m_enabled || !automaticallyChecksForUpdates() || m_state == CheckState::Checking)
        return;
    // Due one interval after the last successful check, or after this run's last attempt, so
    // a failing feed is retried at the same pace rather than at once.
    std::optional<QDateTime> reference = lastCheckDate();
    // Takes the later of the stored success and this run's last attempt.
    if (m_lastAttemptUtc.isValid() && (!reference || *reference < m_lastAttemptUtc))
        reference = m_lastAttemptUtc;
    // Zero stays when there is no reference at all, so the first check starts as soon as the event
    // loop runs the timer.
    qint64 waitSeconds = 0;
    if (reference) {
        const qint64 since = reference->secsTo(QDateTime::currentDateTimeUtc());
        // A reference in the future (a clock set back) counts as due.
        if (since >= 0)
            waitSeconds = std::max<qint64>(0, m_config.automaticIntervalSeconds - since);
    }
    // Multiplied in 64 bits and then capped, because the timer takes its milliseconds as an int.
    m_automaticTimer.start(int(std::min<qint64>(waitSeconds * 1000, std::numeric_limits<int>::max())));
}

void AppUpdater::updateCanCheck()
{
    // m_canCheck holds the value last announced, so the signal goes out only on a real change:
    // false when a check begins, true when it ends.
    const bool canCheck = canCheckForUpdates();
    if (canCheck == m_canCheck)
        return;
    m_canCheck = canCheck;
    emit canCheckForUpdatesChanged(canCheck);
}

} // namespace varnel
