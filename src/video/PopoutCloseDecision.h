#pragma once

#include "playback/PlaybackPresentation.h"

namespace varnel {

// What asking to bring the picture back from the separate video window does. Pure.
enum class PopoutCloseDecision { CloseNow, ExitFullScreenThenClose, Ignore };

// A running full-screen transition drops the request; full screen (real, or the maximised
// stand-in) is left first; a popped-out window closes at once; inline has nothing to close.
PopoutCloseDecision decidePopoutClose(bool windowIsFullScreen, const PlaybackPresentation& presentation,
                                      bool transitionInFlight);

} // namespace varnel
