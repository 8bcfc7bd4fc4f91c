/*
 * Works out the next place of the video picture from the present one and an event, returning a new
 * value; an event with no meaning in that place gives back an equal copy.
 */
#include "playback/PlaybackPresentation.h"

namespace varnel {

PlaybackPresentation PlaybackPresentation::applying(Event event) const
{
    using E = Event;
    // Tested before the present place, so full screen entered from a popped-out window also ends
    // inline here.
    if (event == E::PopoutWindowClosed || event == E::SessionClosed)
        return inlinePresentation();

    switch (m_kind) {
    case Kind::Inline:
        switch (event) {
        case E::PopOut:
            return poppedOut();
        case E::EnterFullScreen:
            return fullScreen(Return::Inline);
        default:
            return *this;
        }
    case Kind::PoppedOut:
        switch (event) {
        case E::PopIn:
            return inlinePresentation();
        case E::EnterFullScreen:
            return fullScreen(Return::PoppedOut);
        default:
            return *this;
        }
    case Kind::FullScreen:
        // PopOut, EnterFullScreen, ExitFullScreen ends popped out again, because the return place
        // was stored on entering.
        if (event == E::ExitFullScreen)
            return m_returnTo == Return::PoppedOut ? poppedOut() : inlinePresentation();
        return *this;
    }
    return *this;
}

QString PlaybackPresentation::label() const
{
    switch (m_kind) {
    case Kind::Inline:
        return QStringLiteral("In app");
    case Kind::PoppedOut:
        return QStringLiteral("Popped out");
    case Kind::FullScreen:
        return QStringLiteral("Full screen");
    }
    return QString();
}

} // namespace varnel
