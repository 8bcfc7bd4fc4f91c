#pragma once

#include "shell/AppMenuBar.h"

#include <memory>

namespace varnel {

class VideoSession;
class VideoTransportSource;
class WindowRegistry;

// The program's video playback: the one VideoSession over the shared models, its transport
// source for the hub, the "video-player" window, the shell's video link, the Player menu's
// video commands, the music equaliser mirrored into the video taps, and Secure Mode stopping
// the video. Made once by VarnelApp before anything asks for the hub. Main thread only.
class AppVideo {
public:
    explicit AppVideo(WindowRegistry& windows);
    ~AppVideo();
    AppVideo(const AppVideo&) = delete;
    AppVideo& operator=(const AppVideo&) = delete;

    VideoSession& session();
    VideoMenuCommands menuCommands();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace varnel
