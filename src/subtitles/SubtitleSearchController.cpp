/*
 * Carries a title through search, download and the write to disk, with the optional account beside
 * it. User actions and client answers change the members and then emit changed(), so a view only
 * has to reread the getters. With a video loaded, a search first hashes the file on a background
 * pool and then sends the request; a download's bytes are written on the same pool before the main
 * thread switches the file on. m_isSearching, m_downloadingID and m_pendingWrites mark work in
 * flight. loadInitialState() has to set the account before a search can go out.
 */
#include "subtitles/SubtitleSearchController.h"

#include "library/SecureModeState.h"
#include "platform/KeychainStore.h"
#include "platform/UnjoinedPool.h"
#include "platform/UserDefaults.h"
#include "subtitles/OpenSubtitlesHash.h"
#include "subtitles/OpenSubtitlesQuery.h"
#include "subtitles/SubtitleFileWriter.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QThreadPool>

#include <algorithm>

namespace varnel {

namespace {

using Event = OpenSubtitlesSessionState::Event;
using Operation = OpenSubtitlesFailure::Operation;

// Trims the Unicode space separators and the tab at both ends; line breaks stay.
QString trimmedSpaces(const QString& text)
{
    // QString::trimmed() would drop line breaks too. Here "\t Heat \n" becomes "Heat \n", because
    // the newline stops the scan from the right.
    const auto isSpace = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isSpace(text[start]))
        ++start;
    while (end > start && isSpace(text[end - 1]))
        --end;
    // For text made of spaces alone, start has reached end, so the result is empty; canSearch()
    // and search() rely on that to reject it.
    return text.mid(start, end - start);
}

KeychainStore& keychainOf(const OpenSubtitlesClient::Settings& settings)
{
    // A store given in the settings wins over the shared one. loadInitialState() and signOut()
    // both come through here, so they read and clear the same keyring entry.
    return settings.keychain ? *settings.keychain : KeychainStore::shared();
}

UserDefaults& defaultsOf(const OpenSubtitlesClient::Settings& settings)
{
    return settings.defaults ? *settings.defaults : UserDefaults::shared();
}

// The video's hash and the downloaded file's write touch the video's disk, which may not
// answer: on a pool nobody waits for at quit.
unjoined_pool::Pool* videoFileWork()
{
    // Built on the first call and kept in a static, so hashing and writing share one pool for the
    // rest of the run.
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("subtitle-video-files"), 2);
    return pool;
}

// Runs `work` on that pool and hands its result to `answered` on the main thread while
// `context` lives (the watcher goes with it).
template <typename Result>
void offMainThread(QObject* context, std::function<Result()> work, std::function<void(const Result&)> answered)
{
    // Callers have to spell out Result, because a lambda is not a std::function and the type
    // cannot be deduced from it.
    auto* watcher = new QFutureWatcher<Result>(context);
    // Connected before setFuture(), so that work which finishes at once still reports.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context, [watcher, answered = std::move(answered)] {
        // Deletion waits until control is back in the event loop, so result() on the next line
        // still reads a live watcher.
        watcher->deleteLater();
        answered(watcher->result());
    });
    watcher->setFuture(videoFileWork()->run(std::move(work)));
}

} // namespace

const QList<std::pair<QString, QString>>& SubtitleSearchController::languages()
{
    // The dialog fills its menu in this order and keeps the code as item data. The default
    // m_language, "en", is the first entry, so a fresh menu already agrees with it.
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("en"), QStringLiteral("English")}, {QStringLiteral("hi"), QStringLiteral("Hindi")},
        {QStringLiteral("pa"), QStringLiteral("Punjabi")}, {QStringLiteral("ta"), QStringLiteral("Tamil")},
        {QStringLiteral("te"), QStringLiteral("Telugu")},  {QStringLiteral("bn"), QStringLiteral("Bengali")},
        {QStringLiteral("es"), QStringLiteral("Spanish")}, {QStringLiteral("fr"), QStringLiteral("French")},
        {QStringLiteral("de"), QStringLiteral("German")},  {QStringLiteral("ar"), QStringLiteral("Arabic")},
    };
    return list;
}

SubtitleSearchController::SubtitleSearchController(OpenSubtitlesClient::Settings clientSettings, Services services,
                                                   QObject* parent)
    : QObject(parent)
    , m_client(std::move(clientSettings))
    , m_services(std::move(services))
{
}

void SubtitleSearchController::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit changed();
}

void SubtitleSearchController::setLanguage(const QString& code)
{
    // refresh() may set the menu, which calls back here with the code it has just read from this
    // object; the early return ends that round trip.
    if (code == m_language)
        return;
    m_language = code;
    emit changed();
}

void SubtitleSearchController::setAccountExpanded(bool expanded)
{
    if (expanded == m_isAccountExpanded)
        return;
    m_isAccountExpanded = expanded;
    emit changed();
}

void SubtitleSearchController::setUsername(const QString& username)
{
    if (username == m_username)
        return;
    m_username = username;
    emit changed();
}

void SubtitleSearchController::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit changed();
}

void SubtitleSearchController::setCredentialConsent(bool consent)
{
    // A failed sign-in and a sign-out both clear the consent again, so the next attempt needs a
    // new tick.
    if (consent == m_credentialConsent)
        return;
    m_credentialConsent = consent;
    emit changed();
}

bool SubtitleSearchController::canSearch() const
{
    return !m_isSearching && m_account.hasKey() && !trimmedSpaces(m_query).isEmpty();
}

bool SubtitleSearchController::canSignIn() const
{
    // Tested as typed: a name of spaces counts as filled in.
    return m_account.canSignIn() && m_credentialConsent && !m_username.isEmpty() && !m_password.isEmpty();
}

QString SubtitleSearchController::accountTitle() const
{
    switch (m_account.kind()) {
    case OpenSubtitlesSessionState::Kind::signedIn:
        return QStringLiteral("OpenSubtitles account: ") + m_account.name();
    case OpenSubtitlesSessionState::Kind::signingIn:
        return QStringLiteral("OpenSubtitles account: signing in\u2026");
    // A failed sign-in lands here as well; the dialog shows its reason under the form, not in the
    // title.
    default:
        return QStringLiteral("OpenSubtitles account (optional \u2014 your own daily quota)");
    }
}

QString SubtitleSearchController::noticeText() const
{
    // The host comes from the endpoint in use. writeConsentRecord() files kNoticeVersion as the
    // version of this wording, so the two have to change together.
    return QStringLiteral("Varnel will send the OpenSubtitles username and password you enter directly to ")
        + endpoint().restHost()
        + QStringLiteral(" over HTTPS to sign you in. Olvex does not receive your password on an Olvex server, and "
                         "Varnel does not store it. OpenSubtitles returns a session token, which Varnel stores in "
                         "your computer's keyring; your username is stored in Varnel's preferences. OpenSubtitles "
                         "processes your credentials and connection information under its own terms and privacy "
                         "policy. Use only your own OpenSubtitles account. Do not enter your Olvex password.");
}

void SubtitleSearchController::loadInitialState()
{
    // Only the file name is turned into a search text, not the folders above it. With no video
    // loaded the query stays as it was.
    if (const std::optional<QString> video = m_services.video.currentVideoPath())
        m_query = OpenSubtitlesQuery::searchText(QFileInfo(*video).fileName());

    // A token that can't be read counts as none; nothing is deleted.
    std::optional<QString> storedUser;
    const KeychainRead token =
        keychainOf(m_client.settings()).read(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    if (token.found()) {
        UserDefaults& defaults = defaultsOf(m_client.settings());
        const QString key = QString::fromLatin1(subtitles_keys::kUser);
        if (defaults.contains(key))
            storedUser = defaults.string(key);
    }
    m_username = storedUser.value_or(QString());
    // Until this line the account is noKey(), under which search() returns at once; that is why
    // the search comes last.
    m_account = OpenSubtitlesSessionState::initial(m_client.consumerKey().has_value(), storedUser);
    emit changed();

    if (m_account.isSignedIn()) {
        m_isAccountExpanded = true;
        emit changed();
        refreshQuota();
    }
    search();
}

void SubtitleSearchController::search()
{
    const QString query = trimmedSpaces(m_query);
    if (query.isEmpty() || m_isSearching || !m_account.hasKey())
        return;
    // Raised before the file is hashed, so a second press during a slow disk read returns above
    // instead of starting another search.
    m_isSearching = true;
    m_errorMessage.reset();
    m_statusMessage.reset();
    emit changed();

    const std::optional<QString> video = m_services.video.currentVideoPath();
    if (!video) {
        sendSearch(query, m_language, std::nullopt);
        return;
    }
    // Query and language are captured by value: if the menu moves from English to French while the
    // file is being hashed, the request still goes out for English.
    offMainThread<std::optional<QString>>(
        this, [path = *video] { return OpenSubtitlesHash::movieHash(path).hash; },
        [this, query, language = m_language](const std::optional<QString>& hash) { sendSearch(query, language, hash); });
}

void SubtitleSearchController::sendSearch(const QString& query, const QString& language, const std::optional<QString>& hash)
{
    m_client.search(query, language, hash, [this](const OpenSubtitlesResult<QList<SubtitleSearchResult>>& answer) {
        if (answer.ok()) {
            // Only a successful answer replaces the list. After a failed search the earlier hits
            // stay under the error message.
            m_results = sortedResults(answer.value());
            m_errorMessage.reset();
            if (m_results.isEmpty())
                m_statusMessage = QStringLiteral("Nothing found \u2014 try a shorter title.");
            else
                m_statusMessage.reset();
        } else {
            m_statusMessage.reset();
            m_errorMessage = m_client.message(answer.error(), Operation::search);
        }
        // Reached on both outcomes; without it canSearch() would stay false after the first error.
        m_isSearching = false;
        emit changed();
    });
}

QList<SubtitleSearchResult> SubtitleSearchController::sortedResults(QList<SubtitleSearchResult> results)
{
    // For A (no match, 900 downloads), B (match, 5) and C (match, 40) the order becomes C, B, A.
    // Equal hits compare false both ways, as the sort requires, and keep the order they came in.
    std::stable_sort(results.begin(), results.end(), [](const SubtitleSearchResult& a, const SubtitleSearchResult& b) {
        if (a.isHashMatch != b.isHashMatch)
            return a.isHashMatch;
        return a.downloadCount > b.downloadCount;
    });
    return results;
}

void SubtitleSearchController::download(const SubtitleSearchResult& result)
{
    const std::optional<QString> video = m_services.video.currentVideoPath();
    if (!video)
        return;
    // Taken now and carried through the whole download, so loading another video meanwhile does
    // not change where the file is written.
    const QString videoPath = *video;
    // Stays set until the write ends or the request fails. The dialog shows a spinner on this row
    // and disables the other Download buttons for that time.
    m_downloadingID = result.id;
    m_errorMessage.reset();
    m_statusMessage = QStringLiteral("Downloading\u2026");
    emit changed();

    m_client.download(result.id, [this, videoPath, result](const OpenSubtitlesResult<OpenSubtitlesClient::Downloaded>& answer) {
        if (answer.ok()) {
            finishDownload(videoPath, result, answer.value()); // clears downloadingID once written
            return;
        }
        m_statusMessage.reset();
        m_errorMessage = m_client.message(answer.error(), Operation::download);
        m_downloadingID.reset();
        emit changed();
    });
}

void SubtitleSearchController::finishDownload(const QString& videoPath, const SubtitleSearchResult& result,
                                              const OpenSubtitlesClient::Downloaded& downloaded)
{
    // When the service's code is not usable, the menu language of this moment names the file,
    // which may differ from the one searched with.
    const QString language = SubtitleFileWriter::fileLanguage(result.language, m_language);
    const QString fallback = m_services.convertedCopiesFolder ? m_services.convertedCopiesFolder() : QString();
    // The download lasts until the file is written: "Downloading…" and downloadingID stay.
    ++m_pendingWrites;
    offMainThread<SubtitleFileWriter::Outcome>(
        this, [bytes = downloaded.bytes, videoPath, language, fallback] {
            return SubtitleFileWriter::save(bytes, videoPath, language, fallback);
        },
        [this, remaining = downloaded.remaining](const SubtitleFileWriter::Outcome& saved) {
            // Has to drop before releaseWhenIdle() below: with the count still at 1 that call
            // would only wait again.
            --m_pendingWrites;
            finishSave(saved, remaining);
            m_downloadingID.reset();
            emit changed();
            if (m_releaseWhenIdle)
                releaseWhenIdle();
        });
}

void SubtitleSearchController::finishSave(const SubtitleFileWriter::Outcome& saved, const std::optional<qint64>& remaining)
{
    if (!saved.path) {
        m_statusMessage.reset();
        m_errorMessage = QStringLiteral("Downloaded, but the file could not be saved: ") + saved.error;
        return;
    }
    // A private session's file outside the video's folder goes when Secure Mode closes.
    if (saved.inFallbackFolder && SecureModeState::shared().isActive())
        SecureModeState::shared().insertSessionArtifact(*saved.path);
    if (m_services.video.addSubtitleFile)
        m_services.video.addSubtitleFile(*saved.path);
    m_account = m_account.applying(Event::quotaUpdated(remaining));
    m_errorMessage.reset();
    // With 19 left the line reads "Saved and enabled. 19 downloads left today." When the answer
    // carried no count, the number is left out instead of shown as 0.
    if (remaining)
        m_statusMessage = QStringLiteral("Saved and enabled. %1 downloads left today.").arg(*remaining);
    else
        m_statusMessage = QStringLiteral("Saved and enabled.");
}

void SubtitleSearchController::refreshQuota()
{
    // Failures other than a 401 change nothing and show no message, so a lost connection does not
    // sign the user out.
    m_client.userInfo([this](const OpenSubtitlesResult<std::optional<qint64>>& answer) {
        if (answer.ok()) {
            apply(Event::quotaUpdated(answer.value()));
        } else if (answer.error().kind == OpenSubtitlesClientError::Kind::http && answer.error().status == 401) {
            // Not through apply(), so that the account and the message reach the view in one
            // changed().
            m_account = m_account.applying(Event::signedOut());
            m_errorMessage = QStringLiteral("Your OpenSubtitles session has expired \u2014 sign in again.");
            emit changed();
        }
    });
}

void SubtitleSearchController::signIn()
{
    // Return in the password field comes here directly, so the button's condition is tested again.
    if (!canSignIn())
        return;
    apply(Event::signInStarted());
    const QString userName = trimmedSpaces(m_username);
    // Written before login() is called, so the consent is on record before the credentials are
    // handed over.
    writeConsentRecord();
    m_client.login(userName, m_password, [this](const OpenSubtitlesResult<OpenSubtitlesClient::SignedIn>& answer) {
        if (answer.ok()) {
            // The password leaves the field and this object once it has done its work.
            m_password.fill(QChar(0));
            m_password.clear();
            m_account = m_account.applying(Event::signInSucceeded(answer.value().userName, answer.value().remaining));
            m_errorMessage.reset();
            m_statusMessage = QStringLiteral("Signed in \u2014 downloads now use your account's quota.");
        } else {
            // Each attempt needs its own consent. The box is unticked while name and password
            // stay, so a retry takes a tick but no retyping.
            m_credentialConsent = false;
            m_account = m_account.applying(Event::signInFailed(m_client.message(answer.error(), Operation::login)));
        }
        emit changed();
    });
}

void SubtitleSearchController::writeConsentRecord()
{
    // One key holds one record, so a later sign-in overwrites the earlier one. The time is in UTC
    // and therefore ends in "Z"; neither user name nor password goes in.
    const QJsonObject record{
        {QStringLiteral("noticeVersion"), QString::fromLatin1(kNoticeVersion)},
        {QStringLiteral("acceptedAtUTC"), m_services.now().toUTC().toString(Qt::ISODate)},
        {QStringLiteral("action"), QStringLiteral("authorise_signin")},
    };
    defaultsOf(m_client.settings()).setJson(QString::fromLatin1(subtitles_keys::kConsentRecord), record);
}

void SubtitleSearchController::signOut()
{
    // Token and user name go together, because loadInitialState() reads them as a pair. m_username
    // is left alone, so the field still offers the name for the next sign-in.
    keychainOf(m_client.settings()).remove(QString::fromLatin1(KeychainStore::kOpenSubtitlesTokenAccount));
    defaultsOf(m_client.settings()).remove(QString::fromLatin1(subtitles_keys::kUser));
    m_password.clear();
    m_credentialConsent = false;
    m_account = m_account.applying(Event::signedOut());
    m_errorMessage.reset();
    m_statusMessage = QStringLiteral("Signed out \u2014 downloads use the shared quota.");
    emit changed();
}

void SubtitleSearchController::apply(const Event& event)
{
    // For changes to the account alone; methods that also set a message call applying() themselves
    // and emit once at the end.
    m_account = m_account.applying(event);
    emit changed();
}

void SubtitleSearchController::releaseWhenIdle()
{
    // A downloaded file still being written is pending too: it is written and enabled first.
    m_releaseWhenIdle = true;
    // Both counts have to be zero. If the last transfer ends while a file is still being written,
    // the idle signal finds m_pendingWrites above 0 and nothing is deleted; the end of the write
    // then calls again through m_releaseWhenIdle.
    if (m_client.pendingTransfers() == 0 && m_pendingWrites == 0) {
        deleteLater();
        return;
    }
    // This method may run several times before it succeeds, and without UniqueConnection each run
    // would add one more connection.
    connect(&m_client, &OpenSubtitlesClient::idle, this, &SubtitleSearchController::releaseWhenIdle, Qt::UniqueConnection);
}

} // namespace varnel
