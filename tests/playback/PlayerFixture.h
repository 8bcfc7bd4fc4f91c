#pragma once

#include "FakeTransportSource.h"
#include "library/Track.h"
#include "platform/NowPlayingCentre.h"
#include "platform/UserDefaults.h"
#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "playback/BookmarksModel.h"
#include "playback/HistoryModel.h"
#include "playback/NowPlayingHub.h"
#include "playback/PlayerModel.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace varnel::test {

// Makes a short audio file with ffmpeg's lavfi sources; empty string on failure.
QString makeTone(const QString& path, double seconds, const QString& extra = {});
// A long silent file (cheap: low rate, mono, compressed).
QString makeSilence(const QString& path, double seconds);

// A decoder whose decodes end when the test says so. Like the real one, it answers lookups
// (and decodes of a cached track) later, from the event loop.
class FakeDecoder final : public TrackDecoder {
public:
    QHash<QString, QString> cache; // track path → copy path
    QStringList requests;
    QStringList lookUps;
    bool toolUsable = true;

    void lookUp(const QString& trackPath, std::function<void(const std::optional<QString>&)> done) override
    {
        lookUps << trackPath;
        answerLater([done = std::move(done), copy = cached(trackPath)] { done(copy); });
    }
    void decode(const QString& trackPath, std::function<void(const DecodeOutcome&)> done) override
    {
        requests << trackPath;
        if (const auto copy = cached(trackPath)) {
            answerLater([done = std::move(done), copy] { done(DecodeOutcome{copy, false, {}}); });
            return;
        }
        m_pending.insert(trackPath, std::move(done));
    }
    std::optional<QString> cached(const QString& trackPath) const
    {
        const auto found = cache.constFind(trackPath);
        return found == cache.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    bool isToolUsable() override { return toolUsable; }

    bool isDecoding(const QString& trackPath) const { return m_pending.contains(trackPath); }
    // Ends the track's decode with a copy (cached from now on) or a failure.
    void finish(const QString& trackPath, const DecodeOutcome& outcome)
    {
        if (outcome.copyPath)
            cache.insert(trackPath, *outcome.copyPath);
        auto done = m_pending.take(trackPath);
        if (done)
            done(outcome);
    }

private:
    static void answerLater(std::function<void()> answer)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
    }
    QHash<QString, std::function<void(const DecodeOutcome&)>> m_pending;
};

// Everything a PlayerModel needs, on temporary files and a manual null output.
class PlayerHarness {
public:
    explicit PlayerHarness(const QString& folder, std::vector<Track> library = {});
    ~PlayerHarness();

    // Builds (or rebuilds, as a restart would) the player over the same files.
    PlayerModel& start();
    void destroyPlayer();

    PlayerModel& player() { return *m_player; }
    // The null output (not with systemOutput).
    audio::NullOutput& output() { return *m_output; }
    // Renders until the engine's clock moved `seconds` further (or a wall-clock limit passed),
    // handling queued calls on the way.
    void render(double seconds);
    // Waits until the file the player opens (off the main thread) has answered and started.
    bool settle();
    // Renders until `done()` or the limit.
    bool renderUntil(const std::function<bool()>& done, double limitSeconds = 10);

    QString folder;
    std::vector<Track> library;
    UserDefaults defaults;
    BookmarksModel bookmarks;
    HistoryModel history;
    NowPlayingCentre centre;
    FakeDecoder decoder;
    FakeTransportSource radio{"radio"};
    FakeTransportSource video{"video"};
    std::unique_ptr<NowPlayingHub> hub;
    QStringList playsRecorded;
    bool radioPlaying = false;
    int radioStops = 0;
    std::vector<std::pair<std::vector<double>, bool>> videoEqualizer;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    PlayerModel::Timing timing{3'600'000, 10, 100}; // ticks only when the test calls tick()
    // What start() builds on: a manual null output, `centre` and `decoder` unless set here.
    audio::NullOutput::Mode outputMode = audio::NullOutput::Mode::Manual;
    // The sound server's output (the one PULSE_SERVER names) in place of the null output.
    bool systemOutput = false;
    NowPlayingCentre* nowPlayingOverride = nullptr;
    TrackDecoder* decoderOverride = nullptr;

private:
    std::unique_ptr<PlayerModel> m_player;
    audio::NullOutput* m_output = nullptr;
};

Track makeTrack(const QString& path, const QString& title, double durationSeconds = 0);

// Short generated files, made once per test executable: a (wav), b (flac), c (mp3) of 3 s,
// twoSeconds (wav), fiveSeconds (wav), ogg (2 s, decoded through the decode cache) and oggCopy (its "decoded" wav).
struct PlayerMedia {
    TempDir dir;
    QString a, b, c, twoSeconds, fiveSeconds, missing, ogg, oggCopy;
    PlayerMedia();
};
PlayerMedia& media();

// A player over a harness with the library A, B, C, D (Delta is the ogg file).
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    PlayerModel& start() { return harness->start(); }
    QString currentID() { return harness->player().currentTrack() ? harness->player().currentTrack()->id : QString(); }

    TempDir dir;
    Track A, B, C, D;
    std::unique_ptr<PlayerHarness> harness;
};

} // namespace varnel::test
