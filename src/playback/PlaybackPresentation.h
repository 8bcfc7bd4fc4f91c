#pragma once

#include <QString>

namespace varnel {

// Where the video picture is shown and how it moves between places. The video session holds
// the current value and feeds every window or user event through applying(). Pure values;
// any thread.
class PlaybackPresentation {
public:
    enum class Kind { FullScreen, Inline, PoppedOut };
    // Where full screen returns to.
    enum class Return { Inline, PoppedOut };
    enum class Event { PopOut, PopIn, EnterFullScreen, ExitFullScreen, PopoutWindowClosed, SessionClosed };

    static PlaybackPresentation inlinePresentation() { return PlaybackPresentation(Kind::Inline, Return::Inline); }
    static PlaybackPresentation poppedOut() { return PlaybackPresentation(Kind::PoppedOut, Return::Inline); }
    static PlaybackPresentation fullScreen(Return returnTo) { return PlaybackPresentation(Kind::FullScreen, returnTo); }

    Kind kind() const { return m_kind; }
    // Meaningful only for FullScreen.
    Return returnTo() const { return m_returnTo; }

    // The transition table: full screen remembers where it came from and ignores pop out,
    // pop in and a second enter; closing the separate window or the session always goes
    // back inline.
    PlaybackPresentation applying(Event event) const;

    bool isInline() const { return m_kind == Kind::Inline; }
    // "In app", "Popped out", "Full screen".
    QString label() const;

    friend bool operator==(const PlaybackPresentation& a, const PlaybackPresentation& b)
    {
        if (a.m_kind != b.m_kind)
            return false;
        return a.m_kind != Kind::FullScreen || a.m_returnTo == b.m_returnTo;
    }

private:
    PlaybackPresentation(Kind kind, Return returnTo)
        : m_kind(kind)
        , m_returnTo(returnTo)
    {
    }

    Kind m_kind;
    Return m_returnTo;
};

} // namespace varnel
