/*
 * Generates short audio files with ffmpeg and builds a player on temporary files, so that tests
 * decide when sound is rendered. start() wires the harness's own members into a PlayerModel, and
 * the render loops then alternate between the Qt event loop and blocks stepped through the null
 * output. The services hold pointers and lambdas into the harness, so the player must end before
 * those members do, and the hub before the player. The media files are made once and shared, while
 * each PlayerTest gets its own harness.
 */
#include "PlayerFixture.h"

#include "library/SecureModeState.h"
#include "support/TestTools.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace varnel::test {

QString makeTone(const QString& path, double seconds, const QString& extra)
{
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac", "2"};
    // Splits at every single space, so an argument that itself holds a space cannot be passed.
    if (!extra.isEmpty())
        args += extra.split(' ');
    args << path;
    return makeMedia(args) ? path : QString();
}

QString makeSilence(const QString& path, double seconds)
{
    return makeMedia({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", QString::number(seconds), path}) ? path : QString();
}

Track makeTrack(const QString& path, const QString& title, double durationSeconds)
{
    Track track;
    // The path doubles as the id, which is why tests can use an id as the key for decodes and
    // saved queues.
    track.id = path;
    track.title = title;
    track.artist = title + " Artist";
    track.album = title + " Album";
    track.durationSeconds = durationSeconds;
    return track;
}

PlayerHarness::PlayerHarness(const QString& folderPath, std::vector<Track> tracks)
    : folder(folderPath)
    , library(std::move(tracks))
    , defaults(folderPath + "/defaults.json")
    , bookmarks(folderPath + "/bookmarks.json")
    , history(defaults)
{
}

PlayerHarness::~PlayerHarness()
{
    // Implicit destruction runs against declaration order and would end m_player while the hub,
    // declared earlier, still had a pointer to it.
    destroyPlayer();
}

void PlayerHarness::destroyPlayer()
{
    hub.reset();
    m_player.reset();
    // The engine owned the output, so this pointer would dangle. Null also makes the render loops
    // skip stepping.
    m_output = nullptr;
}

PlayerModel& PlayerHarness::start()
{
    // The old player writes its waiting settings as it ends, so this has to come before the new
    // one reads the defaults.
    destroyPlayer();
    std::unique_ptr<audio::Output> output;
    if (systemOutput) {
        output = audio::Output::makeSystemOutput();
    } else {
        auto nullOutput = std::make_unique<audio::NullOutput>(outputMode);
        // Borrowed before ownership moves to the engine. With systemOutput it stays null and
        // output() must not be called.
        m_output = nullOutput.get();
        output = std::move(nullOutput);
    }
    PlayerModel::Services services;
    services.engine = std::make_unique<AudioPlayerEngine>(std::move(output));
    services.defaults = &defaults;
    services.bookmarks = &bookmarks;
    services.history = &history;
    services.nowPlaying = nowPlayingOverride ? nowPlayingOverride : &centre;
    services.decoder = decoderOverride ? decoderOverride : &decoder;
    // The hub is built after the player, so it is looked up at call time and is null until then.
    services.hub = [this] { return hub.get(); };
    services.libraryTracks = [this] { return QList<Track>(library.begin(), library.end()); };
    services.recordPlay = [this](const Track& track) { playsRecorded << track.id; };
    services.radioIsPlaying = [this] { return radioPlaying; };
    services.stopRadio = [this] {
        radioPlaying = false;
        ++radioStops;
    };
    services.mirrorVideoEqualizer = [this](const std::vector<double>& gains, bool enabled) { videoEqualizer.emplace_back(gains, enabled); };
    services.now = [this] { return now; };
    services.timing = timing;
    m_player = std::make_unique<PlayerModel>(std::move(services));
    hub = std::make_unique<NowPlayingHub>(m_player.get(), &radio, &video);
    return *m_player;
}

bool PlayerHarness::renderUntil(const std::function<bool()>& done, double limitSeconds)
{
    QDeadlineTimer deadline(static_cast<qint64>(limitSeconds * 1000));
    while (!done()) {
        // The limit is wall-clock time, not audio time. A condition that already holds returns
        // true without rendering a block.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        if (m_output && m_output->isRunning())
            m_output->step(512);
        // Lets the decode thread fill its ring when rendering outruns it.
        QThread::usleep(200);
    }
    QCoreApplication::processEvents();
    return true;
}

bool PlayerHarness::settle()
{
    return waitFor([this] { return !m_player->isOpeningFile(); }, 60'000);
}

void PlayerHarness::render(double seconds)
{
    settle();
    // Counts frames the output rendered; the player's clock advances only by frames it played.
    AudioPlayerEngine& engine = m_player->engine();
    const double target = engine.currentTime() + seconds;
    QDeadlineTimer deadline(10'000);
    while (engine.currentTime() + 1e-9 < target && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        // A pause or the end of playback ends the loop early, so the clock may stop short of the
        // target without any failure being reported.
        if (!engine.isPlaying())
            break;
        const double left = target - engine.currentTime();
        // With 0.3 s left this is 13230 frames, cut to 512. With 0.001 s left it is 44, and the
        // lower bound of 1 keeps the loop moving.
        const int frames = std::clamp(static_cast<int>(left * 44100.0), 1, 512);
        if (m_output && m_output->isRunning())
            m_output->step(frames);
        else
            break;
        QThread::usleep(100);
    }
    QCoreApplication::processEvents();
}

PlayerMedia::PlayerMedia()
{
    a = makeTone(dir.file("a.wav"), 3);
    b = makeTone(dir.file("b.flac"), 3);
    c = makeTone(dir.file("c.mp3"), 3);
    twoSeconds = makeTone(dir.file("two.wav"), 2);
    fiveSeconds = makeTone(dir.file("five.wav"), 5);
    ogg = makeTone(dir.file("d.ogg"), 2);
    oggCopy = makeTone(dir.file("d-copy.wav"), 2);
    missing = dir.file("gone.mp3");
}

PlayerMedia& media()
{
    static PlayerMedia* shared = new PlayerMedia();
    return *shared;
}

void PlayerTest::SetUp()
{
    ASSERT_FALSE(media().a.isEmpty()) << "ffmpeg could not make the fixtures";
    A = makeTrack(media().a, "Alpha");
    B = makeTrack(media().b, "Bravo");
    C = makeTrack(media().c, "Charlie");
    D = makeTrack(media().ogg, "Delta");
    harness = std::make_unique<PlayerHarness>(dir.path(), std::vector<Track>{A, B, C, D});
}

void PlayerTest::TearDown()
{
    // The player ends under the mode the test left on. The flag is shared by the process, so it is
    // then reset for the next test.
    harness.reset();
    SecureModeState::shared().setActive(false);
}

} // namespace varnel::test
