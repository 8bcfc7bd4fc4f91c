#pragma once

#include "library/Track.h"
#include "mediatools/Cancellation.h"
#include "mediatools/FFmpegRunner.h"
#include "mediatools/MediaStreams.h"
#include "mediatools/ToolProvisioning.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace varnel {

// Turns a video the player can't open (or whose picture doesn't decode) into a playable MP4
// in the converted-copy store with the least work the copy-or-transcode rules allow, and
// extracts its first subtitle stream beside it as SubRip. A copy enters the store only once it
// is read back whole (OutputCheck: a picture, as long as the request's duration); a cut one
// fails the preparation with the reason ("No space left on device" when the disk filled), so
// it never replaces an original.
//
// Threads: main thread; ffmpeg, ffprobe and the picture check run off it, and so does every
// look at a user's disk or the vault (the store's folder, whether the vault holds the source,
// Secure Mode's folders and the part files); every callback comes back on it.
class VideoPreparer {
public:
    struct Prepared {
        QString media;
        std::optional<QString> extractedSubtitles;
        friend bool operator==(const Prepared&, const Prepared&) = default;
    };

    struct PrepareError {
        enum class Kind {
            failed,           // detail: the run's failure text, or why the picture check failed
            provisioning,     // detail: ToolProvisioning's description, unchanged
            fileSystem,       // detail: the copy couldn't be moved into place
            secureModeClosed, // asked for in Secure Mode, which closed before the copy was ready
        };
        Kind kind = Kind::failed;
        QString detail;

        // "Couldn't prepare this video: <detail>" for failed; the detail itself otherwise.
        QString description() const;
    };

    struct Request {
        QString trackPath;
        double durationSeconds = 0;
        // None: use an existing copy, else probe and plan the least work. A stage: convert
        // with exactly that stage, whether or not a copy exists.
        std::optional<VideoPrepareStage> forcedStage;
        FFmpegRunner::Progress progress;                 // fractions of each run, or -1
        std::function<void(VideoPrepareStage)> onStage; // before each conversion run
        // Cancelling answers this caller at once with the failure "The operation was
        // cancelled." and stops hearing stages and progress; the conversion goes on for the
        // other callers of the same source, and stops (its part file deleted) when every
        // caller has cancelled. A cancel once the copy is in place (during the subtitle
        // extraction) is ignored. Already cancelled: answered so without starting anything.
        CancellationPtr cancellation;

        // A request for the track's file (its id) and duration.
        static Request forTrack(const Track& track)
        {
            Request request;
            request.trackPath = track.id;
            request.durationSeconds = track.durationSeconds;
            return request;
        }
    };

    // Exactly one of the two is set.
    using Completion = std::function<void(const std::optional<Prepared>&, const std::optional<PrepareError>&)>;

    // The stored copy and its subtitles, when there is a copy (while Secure Mode is on, one
    // made for it first). Starts no tool. Blocking: it looks beside the source, whose disk may
    // not answer, so never on a thread that draws (workers and tests).
    static std::optional<Prepared> cachedPrepared(const QString& trackPath);
    // The same lookup on a worker nobody waits for at quit; `done` runs on the main thread with
    // the answer, unless `context` went away meanwhile. Whether Secure Mode is on is decided
    // when it is asked for.
    using LookupDone = std::function<void(const std::optional<Prepared>& prepared)>;
    static void cachedPrepared(const QString& trackPath, LookupDone done, QObject* context = nullptr);

    // One preparation per source runs at a time: a second request waits for the first one's
    // result and hears its stages and progress from then on (the stage under way at once). A
    // preparation that every caller has cancelled is never joined: a later request for the
    // source starts a new one. Whether the copy belongs to Secure Mode is decided when it is
    // asked for; such copies are kept in the vault's work folder (VaultWorkFolder) for a file
    // of the vault, else in the private work folder (PrivateWorkFolder), instead of the store,
    // and listed for deletion when the mode closes, or deleted at once if it closed meanwhile.
    static void prepare(const Request& request, Completion done, QObject* context = nullptr);
    static void prepare(const Request& request, const ToolProvisioning::Environment& environment, Completion done,
                        QObject* context = nullptr);
};

} // namespace varnel
