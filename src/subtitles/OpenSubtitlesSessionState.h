#pragma once

#include <QString>

#include <optional>

namespace varnel {

// The subtitle account as the search window shows it, with its events and transitions. A pure
// value: the window reads the keyring and the settings and feeds in what they hold.
class OpenSubtitlesSessionState {
public:
    enum class Kind { signedIn, failed, noKey, signedOut, signingIn };

    struct Event {
        enum class Kind { signInSucceeded, signInFailed, quotaUpdated, signInStarted, signedOut };
        Kind kind = Kind::signedOut;
        QString name;                            // signInSucceeded
        std::optional<qint64> remainingDownloads; // signInSucceeded, quotaUpdated
        QString reason;                          // signInFailed

        static Event signInSucceeded(QString name, std::optional<qint64> remaining);
        static Event signInFailed(QString reason);
        static Event quotaUpdated(std::optional<qint64> remaining);
        static Event signInStarted();
        static Event signedOut();
        bool operator==(const Event&) const = default;
    };

    static OpenSubtitlesSessionState signedIn(QString name, std::optional<qint64> remaining);
    static OpenSubtitlesSessionState failed(QString reason);
    static OpenSubtitlesSessionState noKey();
    static OpenSubtitlesSessionState signedOut();
    static OpenSubtitlesSessionState signingIn();

    // noKey without a consumer key; signedIn(name, none) with a non-empty stored name (the
    // caller passes a name only when the keyring holds a token); signedOut otherwise.
    static OpenSubtitlesSessionState initial(bool hasConsumerKey, const std::optional<QString>& storedUserName);

    OpenSubtitlesSessionState applying(const Event& event) const;

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; }
    const std::optional<qint64>& remainingDownloads() const { return m_remaining; }
    const QString& reason() const { return m_reason; }

    bool hasKey() const { return m_kind != Kind::noKey; }
    bool canSignIn() const { return m_kind == Kind::signedOut || m_kind == Kind::failed; }
    bool isSignedIn() const { return m_kind == Kind::signedIn; }
    // "Signed in as <name>[ · <n> download(s) left today]" while signed in, none otherwise.
    std::optional<QString> statusText() const;

    bool operator==(const OpenSubtitlesSessionState&) const = default;

private:
    explicit OpenSubtitlesSessionState(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::noKey;
    QString m_name;
    std::optional<qint64> m_remaining;
    QString m_reason;
};

// A consumer key as typed or stored: white space and line breaks trimmed at both ends.
namespace OpenSubtitlesKeyEntry {
QString normalized(const QString& typed);
}

} // namespace varnel
