#pragma once

#include "library/Track.h"

#include <QString>

#include <optional>

namespace varnel {

// What the opened-file routing needs of the library, the players and the main window, as
// small interfaces the start-up code implements over the shared models. All main thread.

class OpenedFileLibrary {
public:
    virtual ~OpenedFileLibrary() = default;
    // The first library track, music or video, whose id equals `path` exactly.
    virtual std::optional<Track> trackAtPath(const QString& path) const = 0;
};

class OpenedFilePlayer {
public:
    virtual ~OpenedFilePlayer() = default;
    // PlayerModel::play with [track] and start index 0: replaces the music queue and starts it.
    virtual void playOnly(const Track& track) = 0;
};

class OpenedFileVideoSession {
public:
    virtual ~OpenedFileVideoSession() = default;
    // VideoSession::open with the track, an empty queue (the session builds it from the
    // folder) and no start position; the session shows the Now Playing page itself.
    virtual void open(const Track& track) = 0;
};

class MainWindowPresenter {
public:
    virtual ~MainWindowPresenter() = default;
    // Brings the main window back and to the front (MainWindowKeeper::showMainWindow).
    virtual void showMainWindow() = 0;
};

} // namespace varnel
