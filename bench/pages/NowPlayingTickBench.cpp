// 1,000 position changes of the real music player (null output) delivered through the hub to a
// shown Now Playing page, its Up Next pane and the status bar's transport strip, with 100,000
// queued tracks. The anchor is the same run with a one-track queue: the length of the queue
// should cost nothing per change.
#include "library/LibraryModel.h"
#include "pages/ArtworkCache.h"
#include "pages/NowPlayingPage.h"
#include "pages/NowPlayingVideoSource.h"
#include "pages/UpNextModel.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "secure/SecureMode.h"
#include "shell/ShellLinks.h"
#include "support/BenchLine.h"
#include "transport/VarnelTransport.h"

#include <QApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace varnel;

namespace {

constexpr int kChanges = 1000;

// A decoder that has nothing to offer: a lookup is answered with no file before the call returns,
// and a decode drops its callback without calling it. Code that waits for a decode would wait for
// good, so the bench has to play a file that needs none.
class NoDecoder final : public TrackDecoder {
public:
    void lookUp(const QString&, std::function<void(const std::optional<QString>&)> done) override { done(std::nullopt); }
    void decode(const QString&, std::function<void(const DecodeOutcome&)>) override {}
    bool isToolUsable() override { return false; }
};

// A minute of 8 kHz mono silence as a 16-bit WAV file.
bool writeSilence(const QString& path)
{
    const quint32 rate = 8000;
    // 8,000 samples of 2 bytes for 60 seconds make 960,000 bytes.
    const quint32 dataBytes = rate * 2 * 60;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    // writeRawData puts down the bare characters; the stream operator would add a length in front.
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36, so 960,036 in all.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    // In order: chunk size, PCM, one channel, samples a second, bytes a second (16,000), bytes a
    // frame and bits a sample. The casts fix each field's width in the file.
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    file.write(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
    return file.error() == QFile::NoError;
}

// The time of one run, with two numbers by which main checks that the run measured what it should.
struct TickRun {
    double seconds = 0;
    qint64 queued = 0;
    int resets = 0;
};

// Builds the player, hub, page and strip over a queue of `queueLength` items (one file queued
// again and again) and times `kChanges` position changes, each delivered before the next.
TickRun timeTicks(const QString& folder, const QString& song, int queueLength)
{
    // Keeps the files of the two queue lengths apart; repeats of the same length share theirs.
    const QString tag = QString::number(queueLength);
    UserDefaults defaults(folder + QStringLiteral("/defaults-") + tag + QStringLiteral(".json"));
    LibraryModel library(folder + QStringLiteral("/library-") + tag + QStringLiteral(".sqlite"), defaults);
    BookmarksModel bookmarks(folder + QStringLiteral("/bookmarks-") + tag + QStringLiteral(".json"));
    HistoryModel history(defaults);
    NowPlayingCentre centre;
    NoDecoder decoder;
    IdleTransportSource radio;
    IdleTransportSource videoSource;
    // The player and the hub need each other, so the player gets a function that looks the hub up
    // when called, and the hub is made once the player exists. Until then the function returns
    // null. The variable is declared before the player so that the captured reference outlives it.
    std::unique_ptr<NowPlayingHub> hub;

    PlayerModel::Services services;
    services.engine = std::make_unique<AudioPlayerEngine>(std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual));
    services.defaults = &defaults;
    services.bookmarks = &bookmarks;
    services.history = &history;
    services.nowPlaying = &centre;
    services.decoder = &decoder;
    services.hub = [&hub] { return hub.get(); };
    services.timing = PlayerModel::Timing{3'600'000, 500, 60'000};
    PlayerModel player(std::move(services));
    hub = std::make_unique<NowPlayingHub>(&player, &radio, &videoSource);

    SecureModeLink secureLink;
    ArtworkCache artwork([](const QString&) { return QByteArray(); });
    NowPlayingVideoSource video;
    NowPlayingPage::Models models;
    models.player = &player;
    models.bookmarks = &bookmarks;
    models.library = &library;
    models.history = &history;
    models.hub = hub.get();
    models.secure = &SecureMode::shared();
    models.secureLink = &secureLink;
    models.artwork = &artwork;
    models.video = &video;
    // The page and the strip use the objects above through pointers and references, so they come
    // last and are destroyed first. The strip also dereferences the hub, which must be set by now.
    NowPlayingPage page(std::move(models));
    page.resize(1180, 760);
    // Both widgets are shown because Qt doesn't paint hidden ones, and their share of the cost
    // would be missing.
    page.show();
    VarnelTransport strip(VarnelTransportSize::Strip, *hub, player);
    strip.show();

    std::vector<Track> queue(static_cast<size_t>(queueLength));
    for (int i = 0; i < queueLength; ++i) {
        // The id is the file's path, so a single file on disk serves the whole queue.
        queue[static_cast<size_t>(i)].id = song;
        queue[static_cast<size_t>(i)].title = QStringLiteral("Track %1").arg(i);
        // Matches the real length of the silent file.
        queue[static_cast<size_t>(i)].durationSeconds = 60;
    }
    player.play(queue, 0);
    // Layout and first painting are done before the clock starts. One pass may not be enough, as
    // handling events can post new ones.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    // Read after the queue is set up, so that resets caused by filling it aren't counted.
    const int resetsBefore = page.upNext()->model()->resets();
    QElapsedTimer timer;
    timer.start();
    for (int change = 0; change < kChanges; ++change) {
        // The positions go 1, 2, up to 50 and then back to 1, so each differs from the one before
        // and stays inside the 60-second track.
        player.seek(1 + (change % 50));
        // Without this after each seek, Qt could merge pending repaints and the run would do the
        // work of fewer changes.
        QApplication::processEvents();
    }
    TickRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.queued = player.queue().count();
    run.resets = page.upNext()->model()->resets() - resetsBefore;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication reads the variable when it is constructed, so it must be set before that. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("silence.wav"));
    if (!writeSilence(song)) {
        std::fprintf(stderr, "could not write the test file\n");
        return 1;
    }

    // These hold the best time of the long queue and of the one-track queue; both start far above
    // any real run.
    double longest = 1e9;
    double shortest = 1e9;
    // The two lengths take turns, so a slow spell of the machine is less likely to fall on one
    // side alone.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const TickRun one = timeTicks(dir.path(), song, 1);
        const TickRun many = timeTicks(dir.path(), song, 100'000);
        // A reset of Up Next during the changes means its whole list was announced anew, which
        // position changes mustn't cause.
        if (one.queued != 1 || many.queued != 100'000 || many.resets != 0) {
            std::fprintf(stderr, "wrong run: %lld queued, %d resets of Up Next during the changes\n",
                         static_cast<long long>(many.queued), many.resets);
            return 1;
        }
        shortest = std::min(shortest, one.seconds);
        longest = std::min(longest, many.seconds);
    }
    // The figure is milliseconds for all 1,000 changes, so it also reads as microseconds per
    // change: 0.05 s is reported as 50 ms, or 50 µs each.
    bench::report(QStringLiteral("nowplaying_tick_100k_queue"), longest * 1000, shortest * 1000, QStringLiteral("ms"));
    return 0;
}
