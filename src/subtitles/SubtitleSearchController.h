#pragma once

#include "subtitles/OpenSubtitlesClient.h"
#include "subtitles/OpenSubtitlesSessionState.h"
#include "subtitles/SubtitleFileWriter.h"
#include "subtitles/SubtitleSearchResult.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace varnel {

// The video the window works for: its loaded file and the way to switch a subtitle on. The
// app builds it over VideoSession (currentTrack's id, addSubtitleFile); tests over a fake.
struct SubtitleVideoTarget {
    std::function<std::optional<QString>()> currentVideoPath;
    std::function<void(const QString& subtitlePath)> addSubtitleFile;
};

// The state and the actions of the "Find Subtitles" window: search for the loaded video,
// download a hit beside it and switch it on, and the optional account.
//
// Main thread. It owns its client and therefore every pending call, and it outlives the
// window: a download that ends after the window closed still writes and enables its file,
// and a sign-in still stores its token. releaseWhenIdle() deletes it once nothing is pending.
// Emits changed() after every change of what it publishes.
class SubtitleSearchController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNoticeVersion = "VARNEL-OS-NOTICE-2026-11-05";

    struct Services {
        SubtitleVideoTarget video;
        // The converted-copies folder, where a subtitle goes when the video's folder refuses it.
        std::function<QString()> convertedCopiesFolder;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    // The language menu: code and name, in menu order.
    static const QList<std::pair<QString, QString>>& languages();

    SubtitleSearchController(OpenSubtitlesClient::Settings clientSettings, Services services, QObject* parent = nullptr);

    // --- fields ----------------------------------------------------------------------
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const QString& language() const { return m_language; }
    void setLanguage(const QString& code);
    const QList<SubtitleSearchResult>& results() const { return m_results; }
    bool isSearching() const { return m_isSearching; }
    const std::optional<QString>& statusMessage() const { return m_statusMessage; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<qint64>& downloadingID() const { return m_downloadingID; }
    const OpenSubtitlesSessionState& account() const { return m_account; }
    bool isAccountExpanded() const { return m_isAccountExpanded; }
    void setAccountExpanded(bool expanded);
    const QString& username() const { return m_username; }
    void setUsername(const QString& username);
    const QString& password() const { return m_password; }
    void setPassword(const QString& password);
    bool credentialConsent() const { return m_credentialConsent; }
    void setCredentialConsent(bool consent);

    // --- derived ---------------------------------------------------------------------
    bool canSearch() const;
    bool canSignIn() const;
    // "OpenSubtitles account: <name>", "… signing in…" or the optional-account title.
    QString accountTitle() const;
    // The sign-in notice, naming the REST endpoint's host.
    QString noticeText() const;
    const OpenSubtitlesEndpoint& endpoint() const { return m_client.settings().endpoint; }

    // --- actions ---------------------------------------------------------------------
    // The query from the loaded video, the account from the keyring and settings, then a
    // search at once (and a quota refresh when signed in).
    void loadInitialState();
    void search();
    void download(const SubtitleSearchResult& result);
    void signIn();
    void signOut();
    void refreshQuota();

    // Hash matches first, each group by download count high to low; a stable sort.
    static QList<SubtitleSearchResult> sortedResults(QList<SubtitleSearchResult> results);

    // Deletes the controller as soon as no call is pending (at once when none is).
    void releaseWhenIdle();

signals:
    void changed();

private:
    void apply(const OpenSubtitlesSessionState::Event& event);
    void writeConsentRecord();
    void sendSearch(const QString& query, const QString& language, const std::optional<QString>& hash);
    void finishDownload(const QString& videoPath, const SubtitleSearchResult& result,
                        const OpenSubtitlesClient::Downloaded& downloaded);
    void finishSave(const SubtitleFileWriter::Outcome& saved, const std::optional<qint64>& remaining);

    OpenSubtitlesClient m_client;
    Services m_services;

    QString m_query;
    QString m_language = QStringLiteral("en");
    QList<SubtitleSearchResult> m_results;
    bool m_isSearching = false;
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_errorMessage;
    std::optional<qint64> m_downloadingID;
    OpenSubtitlesSessionState m_account = OpenSubtitlesSessionState::noKey();
    bool m_isAccountExpanded = false;
    QString m_username;
    QString m_password;
    bool m_credentialConsent = false;
    // Downloaded files being written beside their videos (off the main thread).
    int m_pendingWrites = 0;
    bool m_releaseWhenIdle = false;
};

} // namespace varnel
