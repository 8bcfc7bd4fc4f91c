/*
 * Picks the status bar's content by testing the inputs in order of priority; the first match wins.
 */
#include "playback/StatusBarContent.h"

namespace varnel {

StatusBarContent decideStatusBar(const StatusBarInputs& in)
{
    if (in.preparing || in.playing || in.otherSource)
        return in.preparing ? StatusBarContent::Preparing : StatusBarContent::Transport;
    // With `secure` set, a resumable video falls through to the title test.
    if (in.hasResume && !in.secure)
        return StatusBarContent::Resume;
    if (in.hasTitle)
        return StatusBarContent::Transport;
    return StatusBarContent::Idle;
}

} // namespace varnel
