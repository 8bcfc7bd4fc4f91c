// Transport of the engine: loads, the render-clock position, seeks, end of file, crossfades
// and failures, on a manual null output.
#include "AudioTestSupport.h"

#include "platform/audio/Graph.h"
#include "playback/CrossfadeCurve.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace varnel;

namespace {

// Rate of the manual output in frames per second, used to turn expected frame numbers into
// seconds.
constexpr double kRate = 44100.0;

// Gives each test its own directory, an engine that moves only when the test renders, and a count
// of how often the engine reported the end of a file.
class AudioPlayerEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine->setOnTrackFinished([this] { ++finished; });
    }
    // Index of the first captured frame that is not silence.
    static std::size_t firstSounding(const std::vector<float>& samples)
    {
        // Looks at the left channel and returns a frame index. Silent input gives the number of
        // frames, which the callers compare with to show that nothing was played.
        for (std::size_t frame = 0; frame < samples.size() / 2; ++frame)
            if (samples[frame * 2] != 0.0f)
                return frame;
        return samples.size() / 2;
    }

    test::TempDir dir;
    // Declared after dir and so destroyed before it, while the directory that its files came from
    // still exists.
    test::ManualEngine engine;
    int finished = 0;
};

TEST_F(AudioPlayerEngineTest, PositionFollowsTheRenderClockThroughPauseAndResume)
{
    const QString file = test::makeFrameIndexWav(dir.path(), 3.0);
    const auto duration = engine->load(file);
    ASSERT_TRUE(duration);
    EXPECT_DOUBLE_EQ(*duration, 3.0);
    EXPECT_EQ(engine->currentTime(), 0.0);

    engine->play();
    // 44100 frames are exactly one second of output, so the position can be compared without a
    // tolerance.
    engine.render(44100);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.0);

    engine->pause();
    // Empties the capture, so that what is taken after the next rendering holds only frames made
    // during the pause.
    engine.takeCaptured();
    engine.render(22050);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.0);
    const std::vector<float> paused = engine.takeCaptured();
    EXPECT_EQ(firstSounding(paused), paused.size() / 2) << "a paused player is silent";

    engine->play();
    engine.render(22050);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 1.5);
    const std::vector<float> resumed = engine.takeCaptured();
    // The half second rendered during the pause must not use up any of the file: the first frame
    // heard is number 44100.
    EXPECT_EQ(test::frameIndexOf(resumed[0]), 44100) << "playback resumes where it paused";
}

struct SeekCase {
    const char* name;
    // Extra ffmpeg arguments for converting the frame-index WAV. When empty, the WAV itself is
    // played.
    QStringList codec;
};

// Takes the fixture from the first base and the parameter from the second, because TestWithParam
// would bring a second copy of the gtest base class.
class EngineSeekTest : public AudioPlayerEngineTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(EngineSeekTest, SeeksLandOnTheExactFrameWhilePausedAndWhilePlaying)
{
    QString file = test::makeFrameIndexWav(dir.path(), 3.0);
    if (!GetParam().codec.isEmpty()) {
        const QString converted = dir.file("frames.flac");
        QProcess ffmpeg;
        // The codec options stand after the input, where ffmpeg applies them to the output. 24-bit
        // samples hold steps of 1/65536 exactly, so the frame numbers survive the conversion.
        ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y", "-i", file} + GetParam().codec + QStringList{converted});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        file = converted;
    }
    ASSERT_TRUE(engine->load(file));
    engine->seek(1.2345); // frame 54441
    // 1.2345 s is 54441.45 frames. The reported position is that of the whole frame, 54441 /
    // 44100, and not the time asked for.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 54441 / kRate);
    engine.render(2048);
    // firstSounding counts frames, so 2048 here is the full number of rendered frames and means
    // silence throughout.
    EXPECT_EQ(firstSounding(engine.takeCaptured()), 1024u * 2) << "a seek while paused does not start playing";

    engine->play();
    engine.render(512);
    std::vector<float> out = engine.takeCaptured();
    EXPECT_EQ(test::frameIndexOf(out[0]), 54441 % 65536);
    EXPECT_EQ(test::frameIndexOf(out[511 * 2]), (54441 + 511) % 65536);

    // No play() follows this seek: a playing engine has to carry on by itself from the new place.
    engine->seek(2.0);
    EXPECT_TRUE(engine->isPlaying());
    engine.render(512);
    out = engine.takeCaptured();
    // Frame 88200 is past the wrap of the encoded number and reads back as 22664.
    EXPECT_EQ(test::frameIndexOf(out[0]), 88200 % 65536);
    EXPECT_DOUBLE_EQ(engine->currentTime(), (88200 + 512) / kRate);
}

INSTANTIATE_TEST_SUITE_P(Files, EngineSeekTest,
                         ::testing::Values(SeekCase{"float_wav", {}}, SeekCase{"flac_24bit", {"-c:a", "flac", "-sample_fmt", "s32"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPlayerEngineTest, SeeksOutsideTheFileGoToItsEdges)
{
    ASSERT_TRUE(engine->load(test::makeAudio(dir.path(), "tone.wav", "sine=frequency=440", 3.0)));
    // Moves away from the start first, so that the 0.0 below comes from the out-of-range seek and
    // not from a position that never changed.
    engine->seek(1.0);
    engine->seek(-5.0);
    EXPECT_EQ(engine->currentTime(), 0.0);
    engine->seek(1.0);
    // Not a number has no place in the file, and the engine treats it as the start.
    engine->seek(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(engine->currentTime(), 0.0);
    EXPECT_EQ(finished, 0);
    engine->seek(10000.0);
    // Nothing is playing or rendered here, so the report comes from the seek itself.
    EXPECT_EQ(finished, 1) << "a seek to the end reports the file finished at once";
    EXPECT_DOUBLE_EQ(engine->currentTime(), 3.0);
}

TEST_F(AudioPlayerEngineTest, ResampledFilesKeepTheirOwnTimeline)
{
    // Three minutes of 8 kHz mono, played on the 44.1 kHz stereo graph.
    const QString file = test::makeAudio(dir.path(), "long.wav", "sine=frequency=300", 180.0, {"-c:a", "pcm_s16le"}, 8000, 1);
    // The length is given in the time of the file: 180 s at 8000 Hz are 1440000 frames, whatever
    // the graph runs at.
    const auto duration = engine->load(file);
    ASSERT_TRUE(duration);
    EXPECT_DOUBLE_EQ(*duration, 180.0);
    engine->seek(60.0);
    EXPECT_DOUBLE_EQ(engine->currentTime(), 60.0);
    engine->play();
    engine.render(44100);
    // One second of output at 44100 Hz uses 8000 frames of the file. The tolerance is one such
    // source frame, since the resampler need not stop on a whole one.
    EXPECT_NEAR(engine->currentTime(), 61.0, 1.0 / 8000.0);
    const std::vector<float> out = engine.takeCaptured();
    // The pitch shows that the rate was converted: 8 kHz samples played unconverted at 44.1 kHz
    // would sound at about 1654 Hz.
    EXPECT_NEAR(test::zeroCrossingFrequency(out.data() + 4410 * 2, 22050, kRate), 300.0, 1.0);
    EXPECT_EQ(out[1000 * 2], out[1000 * 2 + 1]) << "mono is played on both channels";
}

TEST_F(AudioPlayerEngineTest, AFileWithoutFramesIsFinishedAtOnce)
{
    const QString file = dir.file("empty.wav");
    QProcess ffmpeg;
    // Asking for 0 audio frames makes ffmpeg write a valid WAV without samples, so opening
    // succeeds and the length is 0.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo",
                            "-frames:a", "0", "-c:a", "pcm_s16le", file});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    const auto length = engine->load(file);
    // A length of zero is still a success, so the test first checks that there is a result and
    // then its value.
    ASSERT_TRUE(length);
    EXPECT_EQ(*length, 0.0);
    EXPECT_EQ(finished, 1) << "reported from inside load";
    EXPECT_EQ(engine->currentTime(), 0.0);
    // A long fade is asked for, but there is nothing to fade to, so the end is reported without
    // waiting for the fade.
    ASSERT_TRUE(engine->crossfade(file, 1.0));
    EXPECT_EQ(finished, 2) << "and from inside crossfade";
}

TEST_F(AudioPlayerEngineTest, EndOfFileIsReportedOncePerSchedule)
{
    ASSERT_TRUE(engine->load(test::makeAudio(dir.path(), "short.wav", "sine=frequency=440", 0.5)));
    engine->play();
    engine.renderSeconds(1.0);
    EXPECT_EQ(finished, 1);
    // Rendering on past the end must not repeat the report.
    engine.renderSeconds(0.5);
    EXPECT_EQ(finished, 1);
    // 1.5 s have been rendered by now, but the position stops at the length of the file.
    EXPECT_DOUBLE_EQ(engine->currentTime(), 0.5);

    // The seek starts a new schedule with 0.25 s left, and it plays without another play(), so the
    // next half second reaches the end again.
    engine->seek(0.25);
    engine.renderSeconds(0.5);
    EXPECT_EQ(finished, 2) << "a new schedule ends once more";
}

// Plays `engine` past the end of its short file without delivering queued calls, so the
// decode thread's completion is waiting in the event queue.
void playPastEndWithoutDelivering(test::ManualEngine& engine)
{
    engine->play();
    // 40 blocks of 1024 frames are about 0.93 s, well past the end of a 0.2 s file. The short
    // sleeps give the decode thread time to keep up.
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(2);
        engine.output().step(1024);
    }
    // Leaves the decode thread time to post its completion, which the caller then leaves waiting
    // on purpose.
    QThread::msleep(50);
}

struct ReplaceCase {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*replace)(AudioPlayerEngine& engine, const QString& other);
};

class EngineReplaceTest : public AudioPlayerEngineTest, public ::testing::WithParamInterface<ReplaceCase> {};

// The completion was queued before the replacement and is delivered after it. The engine has to
// recognise it as belonging to an old schedule, or the owner would skip the file that was just
// started.
TEST_P(EngineReplaceTest, EndOfAReplacedFileNeverReachesTheOwner)
{
    const QString first = test::makeAudio(dir.path(), "first.wav", "sine=frequency=440", 0.2);
    const QString second = test::makeAudio(dir.path(), "second.wav", "sine=frequency=660", 5.0);
    ASSERT_TRUE(engine->load(first));
    playPastEndWithoutDelivering(engine);
    GetParam().replace(engine.engine(), second);
    QCoreApplication::processEvents();
    // A second round delivers calls that were posted while the first one ran.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EngineReplaceTest,
    ::testing::Values(ReplaceCase{"load", [](AudioPlayerEngine& e, const QString& other) { ASSERT_TRUE(e.load(other)); }},
                      ReplaceCase{"crossfade", [](AudioPlayerEngine& e, const QString& other) { ASSERT_TRUE(e.crossfade(other, 2.0)); }},
                      ReplaceCase{"seek", [](AudioPlayerEngine& e, const QString&) { e.seek(0.0); }},
                      ReplaceCase{"stop", [](AudioPlayerEngine& e, const QString&) { e.stop(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPlayerEngineTest, CrossfadeKeepsSummedPowerWithinOneDecibel)
{
    ASSERT_TRUE(engine->load(test::makeAudio(dir.path(), "a.wav", "sine=frequency=440", 3.0)));
    const QString incoming = test::makeAudio(dir.path(), "b.wav", "sine=frequency=660", 3.0);
    engine->play();
    engine.renderSeconds(0.3);
    const std::vector<float> before = engine.takeCaptured();
    // Skips the first 0.1 s and measures the next 0.2 s as the reference level for the fade.
    const double levelDb = test::rmsDb(before.data() + 4410 * 2, 8820);

    ASSERT_TRUE(engine->crossfade(incoming, 0.5));
    // The incoming player counts as the active one from the start of the fade, not from its end.
    EXPECT_FALSE(engine->activeIsA());
    EXPECT_TRUE(engine->isFading());
    // Follow the fade timer in real time, rendering one step's worth of sound per step.
    int blocks = 0;
    // A step lasts 1/30 s, which is 1470 frames. Each pass waits 8 ms and renders 367 frames,
    // about 8.3 ms, so sound and timer stay close together. The limit of 100 passes is at least
    // 0.8 s, enough for a 0.5 s fade, and ends the loop if the fade never finishes.
    while (engine->isFading() && blocks < 100) {
        QTest::qWait(8);
        engine.render(1470 / 4);
        ++blocks;
    }
    EXPECT_FALSE(engine->isFading());
    const std::vector<float> fade = engine.takeCaptured();
    // Windows of one step overlap by half, so a dip at a step boundary falls inside some window.
    // The two tones differ in frequency, so their powers add and the sum should stay level.
    for (std::size_t from = 0; from + 1470 <= fade.size() / 2; from += 735)
        EXPECT_NEAR(test::rmsDb(fade.data() + from * 2, 1470), levelDb, 1.0) << "at frame " << from;

    EXPECT_EQ(engine->gainA(), 0.0f);
    EXPECT_EQ(engine->gainB(), 1.0f);
    EXPECT_FALSE(engine->graph().player(0).isPlaying()) << "the outgoing player stops after the last step";
    engine.renderSeconds(0.2);
    const std::vector<float> after = engine.takeCaptured();
    // Only the incoming tone may be left; a rest of the 440 Hz tone would disturb the count.
    EXPECT_NEAR(test::zeroCrossingFrequency(after.data(), after.size() / 2, kRate), 660.0, 2.0);
}

TEST_F(AudioPlayerEngineTest, ShortCrossfadeIsACutAndLoadCutsAFadeShort)
{
    ASSERT_TRUE(engine->load(test::makeAudio(dir.path(), "a.wav", "sine=frequency=440", 3.0)));
    const QString b = test::makeAudio(dir.path(), "b.wav", "sine=frequency=660", 3.0);
    const QString c = test::makeAudio(dir.path(), "c.wav", "sine=frequency=880", 3.0);
    engine->play();
    // 0.05 s is too short for a crossfade plan, so the engine switches at once and the gains are
    // already final when the call returns.
    const auto length = engine->crossfade(b, 0.05);
    ASSERT_TRUE(length);
    EXPECT_DOUBLE_EQ(*length, 3.0);
    EXPECT_FALSE(engine->isFading());
    EXPECT_EQ(engine->gainA(), 0.0f);
    EXPECT_EQ(engine->gainB(), 1.0f);
    EXPECT_FALSE(engine->graph().player(0).isPlaying());

    ASSERT_TRUE(engine->crossfade(c, 4.0));
    EXPECT_TRUE(engine->isFading());
    // The fade had made player A active again. A load in the middle of it ends the fade, puts the
    // gains back to A alone and leaves both players stopped until the next play().
    ASSERT_TRUE(engine->load(b));
    EXPECT_FALSE(engine->isFading());
    EXPECT_TRUE(engine->activeIsA());
    EXPECT_EQ(engine->gainA(), 1.0f);
    EXPECT_EQ(engine->gainB(), 0.0f);
    EXPECT_FALSE(engine->graph().player(0).isPlaying());
    EXPECT_FALSE(engine->graph().player(1).isPlaying());
}

TEST_F(AudioPlayerEngineTest, FailuresComeFromTheLayerUnderneath)
{
    audio::AudioError error;
    EXPECT_FALSE(engine->load(dir.file("missing.wav"), &error));
    EXPECT_TRUE(error.message.contains("missing.wav"));
    EXPECT_FALSE(engine->hasFile()) << "a failed open changes nothing";

    const QString file = test::makeAudio(dir.path(), "a.wav", "sine=frequency=440", 1.0);
    // The failure applies to one start only, which is why start() succeeds further down without
    // any reset.
    engine.output().failNextStart("The sound output couldn’t start: test.");
    // Clears the message of the missing file, so the next check sees only what this load reports.
    error = {};
    EXPECT_FALSE(engine->load(file, &error));
    EXPECT_EQ(error.message, "The sound output couldn’t start: test.");
    // The file is opened before the output is started, so a failing output does not lose it.
    EXPECT_TRUE(engine->hasFile()) << "the file stays loaded";
    EXPECT_FALSE(engine->isRunning());

    ASSERT_TRUE(engine->start());
    EXPECT_TRUE(engine->isRunning());
    engine->play();
    // Stops the output underneath the engine, so the crossfade has to start it again and meets the
    // prepared failure.
    engine.output().stop();
    engine.output().failNextStart("still down");
    EXPECT_FALSE(engine->crossfade(file, 1.0, &error));
    EXPECT_EQ(error.message, "still down");
    EXPECT_FALSE(engine->isFading());
}

TEST_F(AudioPlayerEngineTest, OutputChangesReachTheOwnerOnItsThread)
{
    int changes = 0;
    Qt::HANDLE thread = nullptr;
    engine->setOnConfigurationChanged([&] {
        ++changes;
        thread = QThread::currentThreadId();
    });
    // Raises the change from a foreign thread, as a sound device could.
    std::thread device([&] { engine.output().simulateConfigurationChange(); });
    device.join();
    // The foreign thread has ended, yet the callback has not run: it waits in the event queue of
    // the owner until events are processed.
    EXPECT_EQ(changes, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(thread, QThread::currentThreadId());
}

TEST(CrossfadeCurveTest, StepsAtThirtyASecondWithAtLeastSix)
{
    EXPECT_FALSE(crossfadePlan(0.05));
    EXPECT_FALSE(crossfadePlan(0.0));
    EXPECT_FALSE(crossfadePlan(std::numeric_limits<double>::infinity()));
    struct Expected {
        double seconds;
        int steps;
        double interval;
    };
    // The count is thirty steps a second but no fewer than six: 0.1 s would give 3 steps, so it
    // gets 6 of 0.1 / 6 s, while 8 s gives 240.
    for (const Expected& e : {Expected{0.06, 6, 0.01}, Expected{0.1, 6, 0.1 / 6}, Expected{1.0, 30, 1.0 / 30}, Expected{8.0, 240, 1.0 / 30}}) {
        const auto plan = crossfadePlan(e.seconds);
        ASSERT_TRUE(plan) << e.seconds;
        EXPECT_EQ(plan->steps, e.steps) << e.seconds;
        EXPECT_NEAR(plan->intervalSeconds, e.interval, 1e-12) << e.seconds;
    }
}

TEST(CrossfadeCurveTest, GainsAreEqualPowerAndEndAtOneAndZero)
{
    for (int step = 0; step <= 30; ++step) {
        const CrossfadeGains gains = equalPowerGains(step, 30);
        // The squares of the gains are the powers of the two sides, and their sum has to stay 1 at
        // each step for the loudness to hold.
        EXPECT_NEAR(gains.outgoing * gains.outgoing + gains.incoming * gains.incoming, 1.0, 1e-6);
    }
    // The outgoing gain is compared with a tiny tolerance because rounding may leave it just off
    // zero at the last step.
    EXPECT_NEAR(equalPowerGains(30, 30).outgoing, 0.0f, 1e-7);
    EXPECT_EQ(equalPowerGains(30, 30).incoming, 1.0f);
    EXPECT_EQ(equalPowerGains(0, 30).outgoing, 1.0f);
    // Step 45 of 30 is treated like step 30, so a late timer tick cannot bring the gain down
    // again.
    EXPECT_EQ(equalPowerGains(45, 30).incoming, 1.0f) << "steps past the end stay at the end";
}

} // namespace
