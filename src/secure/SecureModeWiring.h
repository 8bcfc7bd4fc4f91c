#pragma once

#include "library/AudioDecodeTier.h"
#include "library/TrackMetadata.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// What Secure Mode calls of the rest of the application while entering, leaving and
// rescanning. The app fills it (app/AppSecureMode) and tests give fakes; a slot left empty
// is skipped (its subsystem isn't part of the build). All are called on the main thread,
// except readTags, which the rescan calls on a worker thread.
struct SecureModeWiring {
    using Done = std::function<void()>;

    // Asks for the account password with `reason` and checks it; `answered` gets true on
    // success, else the text to show ("Authentication was cancelled." …). Empty: the password
    // dialog and Authenticator.
    std::function<void(const QString& reason, std::function<void(bool succeeded, QString error)> answered)> authenticate;

    // The entry plan's inputs and actions.
    std::function<bool()> isVideoLoaded;       // the video session has a current track
    std::function<bool()> hasMusicQueueItem;   // the music player has a current queue item
    std::function<void()> stopVideo;           // VideoSession.stop
    std::function<void()> stopMusic;           // remember the resume position, stop, update now playing
    std::function<void()> claimHubNone;        // the hub announces a change and plays nothing
    // The paths of what plays now, for stopping vault playback when leaving.
    std::function<std::optional<QString>()> musicPath;
    std::function<std::optional<QString>()> videoPath;
    // The paths of the music queue's items, for asking which the vault holds when leaving.
    std::function<QStringList()> musicQueuePaths;
    // The music player takes the items whose path `matches` (the vault's files, on leaving) out
    // of its queue and out of its saved queue and current track.
    using PathMatch = std::function<bool(const QString& id)>;
    std::function<void(const PathMatch& matches)> forgetMusic;

    // The radio reloads its stations: the sealed private list (true) or the ordinary one.
    std::function<void(bool secure)> reloadStations;
    // Conversion jobs on files under `roots` stop; `done` follows once they have.
    std::function<void(const QStringList& roots, Done done)> stopConversions;
    // The secure browser's thumbnail cache is emptied.
    std::function<void()> clearThumbnails;
    // The documents window closes a document opened while Secure Mode was on.
    std::function<void()> closePrivateDocument;

    // The vault: unlock hands back the mount path (none when it failed; the vault's status
    // says why) and what the user should know about the unlock (files found in the way of the
    // mount); lock stops the moves into it and detaches it in the background, then calls `done`;
    // lockNow detaches before returning (quit).
    std::function<void(std::function<void(std::optional<QString> mountPath, std::optional<QString> notice)> unlocked)> unlockVault;
    std::function<void(Done done)> lockVault;
    std::function<void()> lockVaultNow;

    // Tags of one media file for the rescan, on a worker thread. Empty: ffprobe for the ffmpeg
    // and video-that-needs-preparing tiers, TagLib for the rest and when ffprobe gives nothing.
    std::function<TrackMetadata(const QString& path, AudioDecodeTier tier)> readTags;
};

} // namespace varnel
