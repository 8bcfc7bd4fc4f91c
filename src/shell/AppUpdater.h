#pragma once

#include "shell/Appcast.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace varnel {

class UserDefaults;

// Software-update checks. Reads the update feed (an RSS appcast) named at build time and says
// whether a newer release exists; the dialogs show the result and open the release's download
// page in the browser. It never downloads or runs code.
//
// Nothing happens before startIfNeeded(), which start-up calls once the legal documents are
// accepted: until then checks are refused and no automatic check runs. The automatic-check
// flag and the date of the last successful check live in the user defaults.
//
// Main thread only; network replies arrive there too.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE setAutomaticallyChecksForUpdates
            NOTIFY automaticallyChecksForUpdatesChanged)
public:
    struct Config {
        QUrl feedUrl;          // empty: update checks are off in this build
        QString currentVersion = QStringLiteral("1"); // the running build, compared with the feed's versions
        QString displayVersion = QStringLiteral("1.0"); // the running version as people see it
        int automaticIntervalSeconds = 86400;
    };

    enum class CheckState { Idle, Checking, UpToDate, UpdateAvailable, Failed };
    Q_ENUM(CheckState)

    static constexpr const char* kOffStatus = "Update checks are off in this build";
    static constexpr const char* kNoCheckStatus = "No update check yet";
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30000;

    AppUpdater(Config config, UserDefaults& defaults, QObject* parent = nullptr);
    ~AppUpdater() override;

    // The application's instance: the feed from the build setting VARNEL_UPDATE_FEED_URL, the
    // running version from AppInfo (the project's version), the standard user defaults.
    static AppUpdater& shared();
    // What shared() is made with.
    static Config buildConfig();
    // The feed address this build was made with (empty when none was set).
    static QUrl buildFeedUrl();

    // True when the build names a feed that may be read (HTTPS, or HTTP on loopback).
    bool isEnabled() const { return m_enabled; }
    bool started() const { return m_started; }

    // Once per process: allows checks and starts the automatic schedule. Later calls do nothing.
    void startIfNeeded();
    // A check the user asked for; its result is always reported through checkFinished(true).
    // Does nothing unless canCheckForUpdates() is true.
    void checkForUpdates();

    // Started, enabled and not checking right now.
    bool canCheckForUpdates() const;

    // Default true. Setting the current value does nothing; a new value is announced by
    // automaticallyChecksForUpdatesAboutToChange() first, then stored and applied.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

    std::optional<QDateTime> lastCheckDate() const;
    // "Update checks are off in this build", "No update check yet", or "Last checked " and the
    // time since the last check ("Last checked 3 hours ago").
    QString statusText() const { return statusText(QDateTime::currentDateTimeUtc()); }
    QString statusText(const QDateTime& now) const;

    // The last check's outcome, for the result dialog.
    CheckState checkState() const { return m_state; }
    const std::optional<AppcastItem>& availableUpdate() const { return m_available; }
    QString resultTitle() const;
    QString resultDetail() const;
    QUrl downloadPageUrl() const { return m_available ? m_available->pageUrl : QUrl(); }

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesAboutToChange();
    void automaticallyChecksForUpdatesChanged(bool enabled);
    void checkStateChanged(varnel::AppUpdater::CheckState state);
    void lastCheckDateChanged();
    // A check ended. The dialog shows every result of a user's check, and an automatic check's
    // result only when it found an update.
    void checkFinished(bool userInitiated);

private:
    void beginCheck(bool userInitiated);
    void finishCheck(QNetworkReply* reply);
    void setState(CheckState state);
    void scheduleAutomaticCheck();
    void updateCanCheck();

    const Config m_config;
    UserDefaults& m_defaults;
    const bool m_enabled;
    bool m_started = false;
    bool m_canCheck = false;
    bool m_userInitiated = false;
    bool m_feedTooLarge = false;
    QDateTime m_lastAttemptUtc; // invalid until this run's first check
    CheckState m_state = CheckState::Idle;
    std::optional<AppcastItem> m_available;
    QString m_error;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_automaticTimer;
};

} // namespace varnel
