#pragma once

#include "library/Track.h"
#include "mediatools/ToolProvisioning.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

// The decode cache: audio the engine can't read is decoded once by ffmpeg into a 16-bit PCM
// CAF file in "Olvex Varnel/DecodeCache", named after the track's path and modification time,
// and the folder keeps its 40 most recently written entries. ffmpeg writes "<name>.part"
// (PartFiles: private for Secure Mode work, deleted when the decode fails), which is renamed
// to the cached name once it is read back whole (OutputCheck); a cached file found cut is
// deleted and decoded again. Secure Mode's decodes never go into the shared folder: a
// file of the mounted vault is decoded into the vault's own work folder (VaultWorkFolder),
// any other into this process's private work folder (PrivateWorkFolder); the mode empties both
// when it closes, and a start after a crash (or the next unlock, for the vault's) deletes
// them, whether or not the session's list of files could be sealed.
//
// Threads: main thread (the name helpers and trimCache() are safe anywhere). decode() reads
// nothing of the source on the calling thread: the cached name (the source's modification
// time), whether the vault holds it, the lookup, the cache's folder, the part file and ffmpeg
// run on workers nobody waits for at quit; results come back on the main thread. The blocking cachedCopy() reads the source's modification time where it is
// called (workers and tests); the main thread asks through the one that answers later.
class FFmpegDecoder {
public:
    static constexpr int kCacheLimit = 40;

    struct DecodeError {
        enum class Kind {
            decodeFailed,     // detail: ffmpeg's failure text
            provisioning,     // detail: ToolProvisioning's description, unchanged
            fileSystem,       // detail: what couldn't be created or moved, and why
            secureModeClosed, // asked for in Secure Mode, which closed before the file was ready
        };
        Kind kind = Kind::decodeFailed;
        QString detail;

        // "Couldn't decode: <detail>" for ffmpeg's failures; the detail itself otherwise.
        QString description() const;
    };

    // Exactly one of the two is set.
    using Completion = std::function<void(const std::optional<QString>& cafPath, const std::optional<DecodeError>& error)>;

    // The shared cache folder.
    static QString cacheDirectory();
    // The cached copy's location in the shared folder for the file at `path` (24 hex digits of
    // the path and its modification time, ".caf"), whether or not it exists.
    static QString cacheURL(const QString& path);
    // The cached copy when it exists and is whole: while Secure Mode is on, one decoded for it
    // first, then the shared one. A cut one is deleted. Cheap: reads the CAF's chunk heads.
    // Blocking: never on a thread that draws.
    static std::optional<QString> cachedCopy(const QString& trackPath);
    static std::optional<QString> cachedCopy(const Track& track) { return cachedCopy(track.id); }
    // The same lookup on a worker nobody waits for at quit; `done` runs on the main thread with
    // the answer, unless `context` went away meanwhile. Whether Secure Mode is on is decided
    // when it is asked for.
    static void cachedCopy(const QString& trackPath, std::function<void(const std::optional<QString>& copy)> done,
                           QObject* context = nullptr);

    // The cached copy, decoding it first when it is missing (ffmpeg is provisioned first and
    // may be installed). One decode per track runs at a time: a second request waits for the
    // first one's result. A file decoded for a request made in Secure Mode goes into the
    // vault's work folder (a vault file) or the private work folder and is listed for deletion
    // when the mode closes, or deleted at once if it closed meanwhile.
    static void decode(const QString& trackPath, Completion done, QObject* context = nullptr);
    static void decode(const Track& track, Completion done, QObject* context = nullptr)
    {
        decode(track.id, std::move(done), context);
    }
    static void decode(const QString& trackPath, const ToolProvisioning::Environment& environment, Completion done,
                       QObject* context = nullptr);

    // Deletes all but the 40 most recently written entries of the shared cache folder (or of
    // `folder`).
    static void trimCache();
    static void trimCache(const QString& folder);

    // The ffmpeg arguments that decode `input` into `partPath`.
    static QStringList decodeArguments(const QString& input, const QString& partPath);
};

} // namespace varnel
