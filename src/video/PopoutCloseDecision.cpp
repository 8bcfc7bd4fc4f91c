/*
 * Maps the window and presentation state to a close action, testing the running transition first
 * because it overrides everything else.
 */
#include "video/PopoutCloseDecision.h"

namespace varnel {

PopoutCloseDecision decidePopoutClose(bool windowIsFullScreen, const PlaybackPresentation& presentation,
                                      bool transitionInFlight)
{
    if (transitionInFlight)
        return PopoutCloseDecision::Ignore;
    // The window's real state outranks the presentation: a popped-out one in a full-screen window
    // still leaves full screen first.
    if (windowIsFullScreen)
        return PopoutCloseDecision::ExitFullScreenThenClose;
    switch (presentation.kind()) {
    case PlaybackPresentation::Kind::Inline: return PopoutCloseDecision::Ignore;
    case PlaybackPresentation::Kind::PoppedOut: return PopoutCloseDecision::CloseNow;
    case PlaybackPresentation::Kind::FullScreen: return PopoutCloseDecision::ExitFullScreenThenClose;
    }
    return PopoutCloseDecision::Ignore;
}

} // namespace varnel
