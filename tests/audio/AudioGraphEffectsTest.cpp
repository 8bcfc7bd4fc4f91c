// The effects chain, heard through the engine on a manual null output.
#include "AudioTestSupport.h"

#include "platform/audio/Graph.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varnel;

namespace {

constexpr double kRate = 44100.0;

// Renders `file` from its start for `seconds` with `settings` and returns what came out.
std::vector<float> renderThrough(const QString& file, const EffectsSettings& settings, double seconds)
{
    test::ManualEngine engine;
    // The effects are set before loading and playing, so the first rendered frame already passes
    // through them.
    engine->applyEffects(settings);
    audio::AudioError error;
    // A fatal ASSERT needs a function that returns void; this one returns samples, so a failed
    // load is recorded and the rendering goes on.
    EXPECT_TRUE(engine->load(file, &error)) << error.message.toStdString();
    engine->play();
    engine.renderSeconds(seconds);
    return engine.takeCaptured();
}

// Level of the steady middle of a rendering, skipping filter and stretch start-up.
double steadyLevelDb(const std::vector<float>& samples, double fromSeconds, double toSeconds)
{
    // Seconds become frame numbers here, and the pointer below moves by two samples per frame: 0.2
    // s is frame 8820, sample 17640.
    const auto from = static_cast<std::size_t>(fromSeconds * kRate);
    const auto to = static_cast<std::size_t>(toSeconds * kRate);
    return test::rmsDb(samples.data() + from * 2, to - from);
}

struct BandCase {
    const char* name;
    double toneHz;
    // Index into eqGains. In the cases below band 5 is heard at 1000 Hz, band 2 at 125 Hz and band
    // 8 at 8000 Hz.
    int boostedBand;
    double expectedGainDb;
    double toleranceDb;
};

class EqualizerBandTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(EqualizerBandTest, PeakingBandGainsAtItsCentreAndLittleFarAway)
{
    const BandCase& c = GetParam();
    test::TempDir dir;
    const QString file = test::makeAudio(dir.path(), "tone.wav", QStringLiteral("sine=frequency=%1").arg(c.toneHz), 1.0);

    // Left at its defaults, this gives the reference rendering of the same tone.
    EffectsSettings flat;
    EffectsSettings boosted;
    boosted.eqEnabled = true;
    boosted.eqGains[static_cast<std::size_t>(c.boostedBand)] = 12.0;
    const double before = steadyLevelDb(renderThrough(file, flat, 0.8), 0.2, 0.7);
    const double after = steadyLevelDb(renderThrough(file, boosted, 0.8), 0.2, 0.7);
    // Subtracting the two levels cancels the loudness of the tone itself and leaves the gain of
    // the equaliser at that frequency.
    EXPECT_NEAR(after - before, c.expectedGainDb, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P(Bands, EqualizerBandTest,
                         ::testing::Values(BandCase{"centre_1k", 1000.0, 5, 12.0, 0.5},
                                           BandCase{"centre_125", 125.0, 2, 12.0, 0.5},
                                           BandCase{"centre_8k", 8000.0, 8, 12.0, 0.5},
                                           // 1.5 octaves above the 1 kHz band: about 1.1 dB.
                                           BandCase{"octave_and_a_half_away", 1000.0 * std::pow(2.0, 1.5), 5, 0.75, 0.75}),
                         [](const auto& info) { return std::string(info.param.name); });

// Disabled effects must leave the signal exactly alone even though their settings hold strong
// values, so samples are compared for equality and not for closeness.
TEST(AudioGraphEffectsTest, BypassedEffectsPassSamplesBitForBit)
{
    test::TempDir dir;
    const QString file = test::makeFrameIndexWav(dir.path(), 1.0);
    EffectsSettings settings; // equaliser off but with gains written, reverb off, rate 1
    settings.eqGains = EffectsSettings::presets()[1].gainsDb;
    settings.reverbSpaceIndex = 6;
    settings.reverbMix = 80;
    const std::vector<float> out = renderThrough(file, settings, 1.0);
    // One second of file rendered for one second gives 44100 stereo frames, so nothing may be
    // dropped or added at either end.
    ASSERT_EQ(out.size(), 44100u * 2);
    for (std::size_t frame = 0; frame < 44100; ++frame) {
        ASSERT_EQ(test::frameIndexOf(out[frame * 2]), static_cast<long long>(frame % 65536)) << "frame " << frame;
        // Multiples of 1/65536 below 1 are exact in a float, so equality is a fair test here.
        ASSERT_EQ(out[frame * 2], static_cast<float>(static_cast<double>(frame % 65536) / 65536.0));
        ASSERT_EQ(out[frame * 2 + 1], out[frame * 2]);
    }
}

// First and last frame above a small level, in seconds.
std::pair<double, double> soundingSpan(const std::vector<float>& samples)
{
    // -1 means that no sounding frame was found yet. Silent input leaves both ends at -1, which
    // makes the measured length 0.
    long first = -1;
    long last = -1;
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        // Looks at the left channel only. The small threshold leaves out faint residue before and
        // after the tone.
        if (std::fabs(samples[frame * 2]) > 0.01f) {
            if (first < 0)
                first = static_cast<long>(frame);
            // Overwritten by each later loud frame, so quiet samples at the zero crossings inside
            // a tone do not end the span.
            last = static_cast<long>(frame);
        }
    }
    return {first / kRate, last / kRate};
}

TEST(AudioGraphEffectsTest, RateTwoHalvesTheLengthAndKeepsThePitch)
{
    test::TempDir dir;
    const QString file = test::makeAudio(dir.path(), "tone.wav", "sine=frequency=440", 2.0);
    EffectsSettings settings;
    settings.speed = 2.0;
    // The 2 s tone should last 1 s at double speed, and rendering 2 s leaves room to see that it
    // really stops.
    const std::vector<float> out = renderThrough(file, settings, 2.0);
    const auto [start, end] = soundingSpan(out);
    EXPECT_NEAR(end - start, 1.0, 0.05);
    // The window starts 0.3 s after the first sound and lasts 0.2 s, so it stays inside the
    // shortened tone and clear of its start. A plain speed-up without pitch correction would
    // measure 880 Hz.
    EXPECT_NEAR(test::zeroCrossingFrequency(out.data() + static_cast<std::size_t>((start + 0.3) * kRate) * 2, 8820, kRate), 440.0, 3.0);
}

TEST(AudioGraphEffectsTest, PlusTwelveHundredCentsDoublesTheFrequencyAndKeepsTheLength)
{
    test::TempDir dir;
    const QString file = test::makeAudio(dir.path(), "tone.wav", "sine=frequency=440", 2.0);
    EffectsSettings settings;
    // 1200 cents are one octave, a factor of two, so 440 Hz becomes 880 Hz.
    settings.pitchCents = 1200;
    // Rendering for 3 s gives one second more than the file lasts, so a tone that was stretched
    // too long would be noticed.
    const std::vector<float> out = renderThrough(file, settings, 3.0);
    const auto [start, end] = soundingSpan(out);
    EXPECT_NEAR(end - start, 2.0, 0.05);
    EXPECT_NEAR(test::zeroCrossingFrequency(out.data() + static_cast<std::size_t>((start + 0.5) * kRate) * 2, 22050, kRate), 880.0, 5.0);
}

TEST(AudioGraphEffectsTest, ReverbTailGrowsWithTheSpaceAndStopsWhenOff)
{
    test::TempDir dir;
    // 0.3 s of noise, then silence.
    const QString file = test::makeAudio(dir.path(), "burst.wav", "anoisesrc=color=pink:amplitude=0.5", 0.3);
    // Renders the same burst with one reverb setting and returns the level between 0.5 s and 1.0
    // s. The file ends at 0.3 s, so what sounds there is the tail.
    auto tailDb = [&](bool enabled, int spaceIndex) {
        EffectsSettings settings;
        settings.reverbEnabled = enabled;
        settings.reverbSpaceIndex = spaceIndex;
        settings.reverbMix = 50;
        // Rendering goes on well past the end of the file, because the tail is produced after the
        // source has run out.
        const std::vector<float> out = renderThrough(file, settings, 1.5);
        return steadyLevelDb(out, 0.5, 1.0); // from 0.2 s after the burst ended
    };
    const double none = tailDb(false, 0);
    const double smallRoom = tailDb(true, 0);
    const double cathedral = tailDb(true, 6);
    EXPECT_LT(none, -200.0) << "without reverb the burst ends in silence";
    // Measured against the dry rendering, which the check before holds near digital silence.
    EXPECT_GT(smallRoom, none + 40.0);
    EXPECT_GT(cathedral, smallRoom + 10.0);
}

TEST(AudioGraphEffectsTest, VolumeScalesTheOutput)
{
    test::TempDir dir;
    const QString file = test::makeAudio(dir.path(), "tone.wav", "sine=frequency=440", 0.5);
    test::ManualEngine engine;
    ASSERT_TRUE(engine->load(file));
    engine->setVolume(0.5f);
    engine->play();
    engine.renderSeconds(0.1); // the change ramps over the first block
    // Throws away the block with the volume ramp, so the next capture holds the steady level only.
    engine.takeCaptured();
    engine.renderSeconds(0.3);
    const std::vector<float> half = engine.takeCaptured();
    const std::vector<float> full = renderThrough(file, EffectsSettings{}, 0.4);
    // Half the amplitude is 20 * log10(0.5), about -6.02 dB. Both levels cover the same stretch of
    // the tone, from 0.1 s to 0.4 s.
    EXPECT_NEAR(test::rmsDb(half.data(), half.size() / 2) - steadyLevelDb(full, 0.1, 0.4), 20 * std::log10(0.5), 0.1);
}

} // namespace

namespace {

// Looks at the settings inside the graph instead of the sound. Equaliser gains are written even
// while it is bypassed, whereas the reverb preset is written only while the reverb is on.
TEST(AudioGraphEffectsTest, ApplyingEffectsWritesGainsWhenOffAndKeepsThePresetWhenReverbIsOff)
{
    test::ManualEngine engine;
    audio::Graph& graph = engine->graph();
    EXPECT_TRUE(graph.equalizer().isBypassed()) << "a new engine starts with the equaliser bypassed";
    EXPECT_EQ(graph.reverb().factoryPreset(), 3);
    EXPECT_EQ(graph.reverb().wetDryMix(), 0.0f);

    EffectsSettings settings;
    settings.eqGains = EffectsSettings::presets()[1].gainsDb;
    settings.reverbEnabled = true;
    settings.reverbSpaceIndex = 6;
    settings.reverbMix = 40;
    settings.speed = 1.5;
    settings.pitchCents = -200;
    engine->applyEffects(settings);
    // The settings do not enable the equaliser, so it stays bypassed while the gains checked below
    // have already arrived.
    EXPECT_TRUE(graph.equalizer().isBypassed());
    // The graph keeps gains as float, so the expected double is narrowed in the same way before
    // the exact comparison.
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ(graph.equalizer().gainDb(band), static_cast<float>(settings.eqGains[static_cast<std::size_t>(band)]));
    EXPECT_EQ(graph.reverb().factoryPreset(), 8) << "Cathedral is factory preset 8";
    EXPECT_EQ(graph.reverb().wetDryMix(), 40.0f);
    EXPECT_EQ(graph.timePitch().rate(), 1.5f);
    EXPECT_EQ(graph.timePitch().pitchCents(), -200.0f);

    settings.eqEnabled = true;
    settings.reverbEnabled = false;
    // Asks for a different space in the same call that turns the reverb off, so a preset written
    // by mistake would show as a change from 8.
    settings.reverbSpaceIndex = 0;
    engine->applyEffects(settings);
    EXPECT_FALSE(graph.equalizer().isBypassed());
    // The reverb is switched off through its mix: the settings still say 40, but the graph gets 0.
    EXPECT_EQ(graph.reverb().wetDryMix(), 0.0f);
    EXPECT_EQ(graph.reverb().factoryPreset(), 8) << "turning the reverb off leaves its preset";
}

} // namespace
