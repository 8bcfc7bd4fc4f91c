// The two passes over the whole library that the player and the history make: rebuilding the
// saved queue at launch and listing the play history with its tracks, on a library of
// 100,000 tracks. The anchor is the least work any implementation must do for the same
// answer: one hash of every track id.
#include "library/Track.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/PlaybackDefaultsKeys.h"
#include "playback/PlayerModel.h"
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

// Answers each lookup at once with no file and never calls back from a decode, so the player runs
// without any decoding tool.
class NoDecoder final : public TrackDecoder {
public:
    void lookUp(const QString&, std::function<void(const std::optional<QString>&)> done) override { done(std::nullopt); }
    void decode(const QString&, std::function<void(const DecodeOutcome&)>) override {}
    bool isToolUsable() override { return false; }
};

// Each id ends in the track's own number, so no two are equal: track 1234 is under Artist 12,
// Album 123. The anchor's count of distinct ids relies on this.
QList<Track> makeLibrary(int count)
{
    QList<Track> tracks;
    tracks.reserve(count);
    for (int i = 0; i < count; ++i) {
        Track track;
        track.id = QStringLiteral("/home/user/Music/Artist %1/Album %2/%3 - Track.flac").arg(i / 100).arg(i / 10).arg(i);
        track.title = QStringLiteral("Track %1").arg(i);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    const QList<Track> library = makeLibrary(100'000);

    UserDefaults defaults(dir.filePath("defaults.json"));
    QStringList queueIDs;
    // Every 37th track is queued, which spreads the queue over the library; the last index is
    // 1,999 * 37 = 73,963, still inside the 100,000.
    for (int i = 0; i < 2'000; ++i)
        queueIDs << library[i * 37].id;
    // The saved queue has to be in the defaults before a player is built, as the timed code below
    // only constructs one and asks for its queue.
    defaults.setStringList(defaults_keys::kLastQueueIDs, queueIDs);
    defaults.setString(defaults_keys::kLastTrackID, queueIDs[1000]);
    BookmarksModel bookmarks(dir.filePath("bookmarks.json"));
    HistoryModel history(defaults);
    // Ten different tracks, the last at 81,009, so the listing should give exactly ten items.
    for (int i = 0; i < 10; ++i)
        history.record(library[i * 9'001].id, PlayHistoryEntry::Kind::Music);
    NowPlayingCentre centre;
    NoDecoder decoder;

    qint64 restored = 0;
    // The services are moved into the player, so each run makes new ones. Building the engine and
    // destroying the player are part of the measured time.
    const double restoreSeconds = bench::bestSeconds([&] {
        PlayerModel::Services services;
        services.engine = std::make_unique<AudioPlayerEngine>(std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual));
        services.defaults = &defaults;
        services.bookmarks = &bookmarks;
        services.history = &history;
        services.nowPlaying = &centre;
        services.decoder = &decoder;
        // Returning the list doesn't copy the tracks: QList shares its data until one side changes
        // it.
        services.libraryTracks = [&] { return library; };
        PlayerModel player(std::move(services));
        restored = player.queue().count();
    });
    size_t listed = 0;
    const double itemsSeconds = bench::bestSeconds([&] { listed = history.items(library).size(); });
    qsizetype hashed = 0;
    const double anchorSeconds = bench::bestSeconds([&] {
        QHash<QString, int> ids;
        // Reserving up front keeps the growth of the table out of the anchor's time.
        ids.reserve(library.size());
        for (qsizetype i = 0; i < library.size(); ++i)
            ids.insert(library[i].id, static_cast<int>(i));
        hashed = ids.size();
    });
    // The counts are checked before anything is reported, so a pass that lost entries can't be
    // shown as a fast one.
    if (restored != queueIDs.size() || listed != 10 || hashed != 100'000) {
        std::fprintf(stderr, "wrong results: %lld restored, %zu listed\n", static_cast<long long>(restored), listed);
        return 1;
    }
    // Both passes are held against the same anchor, with seconds turned into milliseconds.
    bench::report("player_restore_queue_100k_tracks", restoreSeconds * 1000, anchorSeconds * 1000, "ms");
    bench::report("history_items_100k_tracks", itemsSeconds * 1000, anchorSeconds * 1000, "ms");
    return 0;
}
