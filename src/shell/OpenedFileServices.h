#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace varnel {

// What the opened-file routing needs of the library, the players and the main window, as
// small interfaces the start-up code implements over the shared models. All main thread.

// How a file is played, from its extension's decode tier: the `native` and `ffmpeg` tiers are
// music, `videoNative` and `videoPending` video, everything else unsupported.
enum class OpenedMediaKind { Music, Video, Unsupported };

// The track handed to a player: the library's row for the file, or a stand-alone track.
struct OpenedTrack {
    QString id; // the file's absolute path
    QString title;
    QString artist;
    QString album;
    QString genre;
    double durationSeconds = 0;
    int rating = 0;
    int playCount = 0;
    QDateTime addedAt;
    bool operator==(const OpenedTrack&) const = default;
};

class OpenedFileLibrary {
public:
    virtual ~OpenedFileLibrary() = default;
    // The decode tier's kind for `extension` as written (any case; the tier lower-cases it).
    virtual OpenedMediaKind kindForExtension(const QString& extension) const = 0;
    // The first library track, music or video, whose id equals `path` exactly.
    virtual std::optional<OpenedTrack> trackAtPath(const QString& path) const = 0;
};

class OpenedFilePlayer {
public:
    virtual ~OpenedFilePlayer() = default;
    // Makes `track` the whole music queue at index 0 and starts it, replacing what played.
    virtual void playOnly(const OpenedTrack& track) = 0;
};

class OpenedFileVideoSession {
public:
    virtual ~OpenedFileVideoSession() = default;
    // Opens `track` with an empty queue (the session builds it from the folder) and no start
    // position; the session shows the Now Playing page itself.
    virtual void open(const OpenedTrack& track) = 0;
};

class MainWindowPresenter {
public:
    virtual ~MainWindowPresenter() = default;
    // Brings the main window back and to the front (MainWindowKeeper::showMainWindow).
    virtual void showMainWindow() = 0;
};

} // namespace varnel
