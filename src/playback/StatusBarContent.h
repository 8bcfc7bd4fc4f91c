#pragma once

namespace varnel {

// Which of four things the status bar says about playback. Pure decision; any thread.
enum class StatusBarContent { Preparing, Transport, Resume, Idle };

struct StatusBarInputs {
    bool preparing = false;   // the music player prepares a decoded copy and has a current item
    bool playing = false;     // the music player plays
    bool otherSource = false; // the hub's source is radio or video
    bool hasTitle = false;    // the hub's active source has a title
    bool secure = false;      // Secure Mode is on
    bool hasResume = false;   // the video session offers a last video to resume
};

// Preparing beats a running transport; a resumable video shows only when nothing plays and
// Secure Mode is off; a loaded title shows the transport; otherwise idle.
StatusBarContent decideStatusBar(const StatusBarInputs& inputs);

} // namespace varnel
