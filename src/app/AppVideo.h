#pragma once

#include "shell/AppMenuBar.h"

#include <memory>

namespace varnel {

namespace media {
class EqualizerFeed;
}
class NowPlayingVideoSource;
class VideoSession;
class VideoTransportSource;
class WindowRegistry;

// The program's video playback: the one VideoSession over the shared models, its transport
// source for the hub, the "video-player" window, the shell's video link, the Player menu's
// video commands, the Now Playing page's view of the session, the music equaliser mirrored into
// the video taps, and Secure Mode stopping the video. Made once by VarnelApp after the shared
// player and hub. Main thread only.
class AppVideo {
public:
    explicit AppVideo(WindowRegistry& windows);
    ~AppVideo();
    AppVideo(const AppVideo&) = delete;
    AppVideo& operator=(const AppVideo&) = delete;

    VideoSession& session();
    // The session as the Now Playing page's video layout reads it.
    NowPlayingVideoSource& nowPlayingSource();
    VideoMenuCommands menuCommands();
    // The "-prepare FOLDER" run: queues the folder and reports on standard output.
    void startPrepareRun(const QString& path);
    // The shared equaliser state the video taps read (the radio reads it too).
    const media::EqualizerFeed& equalizer() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace varnel
