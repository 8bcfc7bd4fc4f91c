/*
 * Models the subtitle account as a value that moves from state to state. The event factories fill
 * just the fields their kind uses, and applying() returns a new state for an event that fits, or a
 * copy of the current one for an event that doesn't. It builds each new state through the named
 * factories, so only what they are handed carries over.
 */
#include "subtitles/OpenSubtitlesSessionState.h"

namespace varnel {

using Event = OpenSubtitlesSessionState::Event;

Event Event::signInSucceeded(QString name, std::optional<qint64> remaining)
{
    Event event;
    event.kind = Kind::signInSucceeded;
    event.name = std::move(name);
    event.remainingDownloads = remaining;
    return event;
}

Event Event::signInFailed(QString reason)
{
    Event event;
    event.kind = Kind::signInFailed;
    event.reason = std::move(reason);
    return event;
}

Event Event::quotaUpdated(std::optional<qint64> remaining)
{
    Event event;
    event.kind = Kind::quotaUpdated;
    event.remainingDownloads = remaining;
    return event;
}

Event Event::signInStarted()
{
    Event event;
    event.kind = Kind::signInStarted;
    return event;
}

Event Event::signedOut()
{
    // A default Event already has the signedOut kind.
    return Event{};
}

OpenSubtitlesSessionState OpenSubtitlesSessionState::signedIn(QString name, std::optional<qint64> remaining)
{
    // Starts from empty fields, so an old failure reason cannot linger here and upset the
    // member-wise comparison.
    OpenSubtitlesSessionState state(Kind::signedIn);
    state.m_name = std::move(name);
    state.m_remaining = remaining;
    return state;
}

OpenSubtitlesSessionState OpenSubtitlesSessionState::failed(QString reason)
{
    OpenSubtitlesSessionState state(Kind::failed);
    state.m_reason = std::move(reason);
    return state;
}

OpenSubtitlesSessionState OpenSubtitlesSessionState::noKey() { return OpenSubtitlesSessionState(Kind::noKey); }
OpenSubtitlesSessionState OpenSubtitlesSessionState::signedOut() { return OpenSubtitlesSessionState(Kind::signedOut); }
OpenSubtitlesSessionState OpenSubtitlesSessionState::signingIn() { return OpenSubtitlesSessionState(Kind::signingIn); }

OpenSubtitlesSessionState OpenSubtitlesSessionState::initial(bool hasConsumerKey,
                                                             const std::optional<QString>& storedUserName)
{
    if (!hasConsumerKey)
        return noKey();
    // An empty stored name counts as signed out. The count stays unknown until a quotaUpdated
    // event brings it.
    if (storedUserName && !storedUserName->isEmpty())
        return signedIn(*storedUserName, std::nullopt);
    return signedOut();
}

OpenSubtitlesSessionState OpenSubtitlesSessionState::applying(const Event& event) const
{
    // No event leaves noKey, not even signedOut; once there is a key, a fresh state is needed.
    if (m_kind == Kind::noKey)
        return *this;
    // A second start while already signing in matches no row and changes nothing.
    if (canSignIn() && event.kind == Event::Kind::signInStarted)
        return signingIn();
    // A result counts only while signing in: one that arrives after a sign-out is ignored.
    if (m_kind == Kind::signingIn && event.kind == Event::Kind::signInSucceeded)
        return signedIn(event.name, event.remainingDownloads);
    if (m_kind == Kind::signingIn && event.kind == Event::Kind::signInFailed)
        return failed(event.reason);
    // Keeps the name but takes the count as given, so none replaces a known number.
    if (m_kind == Kind::signedIn && event.kind == Event::Kind::quotaUpdated)
        return signedIn(m_name, event.remainingDownloads);
    // Accepted in every state but noKey, so it also ends signingIn and clears a failure.
    if (event.kind == Event::Kind::signedOut)
        return signedOut();
    return *this;
}

std::optional<QString> OpenSubtitlesSessionState::statusText() const
{
    if (m_kind != Kind::signedIn)
        return std::nullopt;
    QString text = QStringLiteral("Signed in as ") + m_name;
    // A count of 1 gives "1 download left today", 0 gives "0 downloads left today"; an unknown
    // count adds nothing.
    if (m_remaining) {
        text += QStringLiteral(" \u00B7 ") + QString::number(*m_remaining)
            + (*m_remaining == 1 ? QStringLiteral(" download") : QStringLiteral(" downloads"))
            + QStringLiteral(" left today");
    }
    return text;
}

QString OpenSubtitlesKeyEntry::normalized(const QString& typed)
{
    return typed.trimmed();
}

} // namespace varnel
