// What the render thread does when parameters change: it allocates nothing, and no change
// makes a step in the sound.
#include "AllocationCounter.h"
#include "AudioTestSupport.h"

#include "platform/audio/Equalizer.h"
#include "platform/audio/Graph.h"
#include "platform/audio/Reverb.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QThread>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>

using namespace varnel;

namespace {

// The same rate as makeAudio() uses by default, so the test file and the output agree.
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// The name only labels a failure and may repeat. The change itself runs on the test's thread,
// between rendered blocks.
struct ParameterChange {
    const char* name;
    std::function<void(AudioPlayerEngine&)> apply;
};

// The busy starting state: equaliser and reverb on, speed and pitch both away from neutral, so
// that each unit has work to do when a parameter changes.
EffectsSettings everyEffect()
{
    EffectsSettings settings;
    settings.eqEnabled = true;
    settings.eqGains = {5, 4, 3, 1, -1, -1, 1, 3, 4, 5};
    settings.speed = 1.25;
    settings.pitchCents = 300;
    settings.reverbEnabled = true;
    settings.reverbSpaceIndex = 3;
    settings.reverbMix = 50;
    return settings;
}

// The changes are applied in this order to one engine, so each starts from the state the one
// before it left. Moving an entry changes what it tests.
std::vector<ParameterChange> everyParameterChange()
{
    std::vector<ParameterChange> changes;
    // The loop value is captured by copy, here and below, because the lambdas run long after the
    // loops have ended.
    for (float cents : {500.0f, -700.0f, -1200.0f, 1200.0f, 1.0f, 0.0f, 250.0f})
        changes.push_back({"pitch", [cents](AudioPlayerEngine& engine) { engine.graph().timePitch().setPitchCents(cents); }});
    for (float rate : {0.5f, 2.0f, 1.0f, 0.75f, 1.5f})
        changes.push_back({"tempo", [rate](AudioPlayerEngine& engine) { engine.graph().timePitch().setRate(rate); }});
    for (int band = 0; band < audio::Equalizer::kBandCount; ++band) {
        changes.push_back({"equaliser band", [band](AudioPlayerEngine& engine) {
                               // Even bands go to -9 dB and odd bands to 9 dB, so neighbours move
                               // in opposite directions.
                               engine.graph().equalizer().setGainDb(band, band % 2 ? 9.0f : -9.0f);
                           }});
    }
    changes.push_back({"equaliser off", [](AudioPlayerEngine& engine) { engine.graph().equalizer().setBypassed(true); }});
    changes.push_back({"equaliser on", [](AudioPlayerEngine& engine) { engine.graph().equalizer().setBypassed(false); }});
    for (int preset : {0, 8, 5, 12})
        changes.push_back({"reverb preset", [preset](AudioPlayerEngine& engine) { engine.graph().reverb().loadFactoryPreset(preset); }});
    for (float mix : {100.0f, 0.0f, 30.0f})
        changes.push_back({"reverb mix", [mix](AudioPlayerEngine& engine) { engine.graph().reverb().setWetDryMix(mix); }});
    changes.push_back({"player gains", [](AudioPlayerEngine& engine) {
                           engine.graph().setGain(0, 0.3f);
                           engine.graph().setGain(1, 0.7f);
                       }});
    changes.push_back({"volume", [](AudioPlayerEngine& engine) { engine.setVolume(0.4f); }});
    // Begins with everyEffect() so that both switches stay on, then changes speed, pitch, gains,
    // space and mix in one call.
    changes.push_back({"all effects at once", [](AudioPlayerEngine& engine) {
                           EffectsSettings settings = everyEffect();
                           settings.pitchCents = -450;
                           settings.speed = 0.8;
                           settings.reverbSpaceIndex = 6;
                           settings.reverbMix = 70;
                           settings.eqGains = {-3, -3, -3, -3, -3, 6, 6, 6, 6, 6};
                           engine.applyEffects(settings);
                       }});
    // Kept last, as an entry after it would start from the default settings instead of a busy
    // engine.
    changes.push_back({"everything off", [](AudioPlayerEngine& engine) { engine.applyEffects(EffectsSettings{}); }});
    return changes;
}

// Waits, as a sound card would by its clock, until the player has sound decoded ahead.
void waitForDecodedSound(audio::PlayerNode& player)
{
    // Gives up after 10 s without reporting it, so a stalled decoder does not hang the test; the
    // caller goes on to render whatever is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!player.hasBufferedAhead(16384) && std::chrono::steady_clock::now() < deadline) {
        player.wakeDecoder();
        QThread::usleep(100);
    }
}

TEST(RenderThreadTest, RenderingAllocatesNothingWhileEveryParameterChanges)
{
    test::TempDir dir;
    // Long enough never to run out: each change renders 6 blocks of 512 frames, 3072 frames or
    // about 0.07 s of output.
    const QString file = test::makeAudio(dir.path(), "noise.wav", "anoisesrc=color=pink:amplitude=0.3", 30.0);
    AudioPlayerEngine engine(std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual, kRate, kBlock));
    engine.applyEffects(everyEffect());
    audio::AudioError error;
    ASSERT_TRUE(engine.load(file, &error)) << error.message.toStdString();
    engine.play();
    audio::Graph& graph = engine.graph();
    // Made once, before the counting starts, so the buffer itself adds no allocation.
    std::vector<float> block(static_cast<std::size_t>(kBlock) * 2);
    auto renderBlocks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            waitForDecodedSound(graph.player(0));
            graph.render(block.data(), kBlock);
        }
    };
    renderBlocks(8); // every unit running

    for (const ParameterChange& change : everyParameterChange()) {
        change.apply(engine); // on the main thread, where allocating is fine
        // The wait comes before the counter is made, so neither it nor the change is counted. No
        // wait runs between the six counted blocks, so the sound decoded by now has to last for
        // all of them.
        waitForDecodedSound(graph.player(0));
        test::AllocationCounter allocations;
        // Long enough for every ramp, switch and fade the change starts to finish.
        for (int i = 0; i < 6; ++i)
            graph.render(block.data(), kBlock);
        EXPECT_EQ(allocations.count(), 0) << "allocations while rendering after a change of " << change.name;
    }
}

// A sine at `hz`, stereo, `frames` long.
std::vector<float> sine(double hz, int frames, float amplitude = 0.5f)
{
    std::vector<float> samples(static_cast<std::size_t>(frames) * 2);
    for (int frame = 0; frame < frames; ++frame) {
        // The phase is computed from the frame number, not summed up, so rounding does not build
        // up over a long tone and each tone starts at zero.
        const auto value = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * frame / kRate));
        samples[static_cast<std::size_t>(frame) * 2] = samples[static_cast<std::size_t>(frame) * 2 + 1] = value;
    }
    return samples;
}

TEST(RenderThreadTest, EqualiserTurnedBackOnStartsFromSilence)
{
    audio::Equalizer equalizer(kRate);
    // A 12 dB boost right at the tone's frequency leaves plenty of energy in the filter for the
    // check below to find.
    equalizer.setBand(5, 1000.0f, 1.0f, 12.0f, false);
    std::vector<float> tone = sine(1000.0, 4096);
    equalizer.process(tone.data(), 4096); // the filter rings with the tone

    equalizer.setBypassed(true);
    std::vector<float> silence(static_cast<std::size_t>(kBlock) * 2, 0.0f);
    // One silent block goes through while bypassed and another after switching back on. The filter
    // gets no new input, so anything but an exact zero must come from what it kept of the tone.
    equalizer.process(silence.data(), kBlock);
    equalizer.setBypassed(false);
    equalizer.process(silence.data(), kBlock);
    for (std::size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ(silence[i], 0.0f) << "sample " << i << ": the tone from before the bypass rang on";
}

TEST(RenderThreadTest, EqualiserTakesAWholeSettingInOneChange)
{
    audio::Equalizer equalizer(kRate);
    audio::Equalizer::Settings settings;
    // Band n sits at 100 * (n + 1) Hz, so band 9 is at 1000 Hz. Only band 3 is bypassed, which
    // shows that the flag is kept for each band separately.
    for (std::size_t band = 0; band < settings.bands.size(); ++band)
        settings.bands[band] = {static_cast<float>(100 * (band + 1)), 0.5f, 6.0f, band == 3};
    settings.bypassed = true;
    equalizer.setSettings(settings);
    EXPECT_TRUE(equalizer.isBypassed());
    EXPECT_EQ(equalizer.frequencyHz(9), 1000.0f);
    EXPECT_EQ(equalizer.bandwidthOctaves(0), 0.5f);
    EXPECT_EQ(equalizer.gainDb(4), 6.0f);
    EXPECT_TRUE(equalizer.isBandBypassed(3));
    EXPECT_FALSE(equalizer.isBandBypassed(4));

    // Bypassed, the samples pass untouched; on, the 1 kHz band lifts a 1 kHz tone.
    std::vector<float> tone = sine(1000.0, 8192);
    const std::vector<float> original = tone;
    equalizer.process(tone.data(), 8192);
    EXPECT_EQ(tone, original);
    settings.bypassed = false;
    equalizer.setSettings(settings);
    equalizer.process(tone.data(), 8192);
    // Only the second half is compared, frames 4096 to 8191, to leave out the start, where the
    // switch and the filters are still settling. The limit of 5 dB lies just under the 6 dB set on
    // the band.
    EXPECT_GT(test::rmsDb(tone.data() + 4096 * 2, 4096), test::rmsDb(original.data() + 4096 * 2, 4096) + 5.0);
}

// Level in dB of `frames` frames starting at `frame`.
double levelDb(const std::vector<float>& samples, int frame, int frames)
{
    // A frame is two samples, so the offset is doubled. The caller must keep frame + frames within
    // the vector.
    return test::rmsDb(samples.data() + static_cast<std::size_t>(frame) * 2, static_cast<std::size_t>(frames));
}

TEST(RenderThreadTest, ReverbPresetChangeFadesTheTailOut)
{
    audio::Reverb reverb(kRate);
    reverb.loadFactoryPreset(static_cast<int>(audio::ReverbPreset::Cathedral));
    reverb.setWetDryMix(100.0f);
    std::vector<float> burst = sine(440.0, 22050);
    reverb.process(burst.data(), 22050);
    // Sixteen blocks of silence: the first eight take the old preset's tail, the last eight what
    // follows the change.
    std::vector<float> tail(static_cast<std::size_t>(kBlock) * 2 * 16, 0.0f);
    reverb.process(tail.data(), kBlock * 8); // the tail rings on in silence

    reverb.loadFactoryPreset(static_cast<int>(audio::ReverbPreset::SmallRoom));
    reverb.process(tail.data() + kBlock * 8 * 2, kBlock * 8);
    // Two windows of 64 frames, about 1.5 ms each, lie directly on either side of the change. A
    // tail cut off at once would drop far more than 3 dB between them.
    const double before = levelDb(tail, kBlock * 8 - 64, 64);
    const double justAfter = levelDb(tail, kBlock * 8, 64);
    EXPECT_GT(justAfter, before - 3.0) << "the tail must fade, not stop";
    // Blocks 14 and 15 begin 3072 frames after the change, about 70 ms, by which time the fade
    // must be over. The limit can be reached because rmsDb() gives -240 for pure silence.
    EXPECT_LT(levelDb(tail, kBlock * 14, kBlock * 2), -200.0) << "after the fade the old tail is gone and the new room is silent";
}

TEST(RenderThreadTest, ReverbMixChangeRamps)
{
    audio::Reverb reverb(kRate);
    reverb.loadFactoryPreset(static_cast<int>(audio::ReverbPreset::MediumHall));
    reverb.setWetDryMix(100.0f); // from bypassed to all wet
    // A constant input, so any step in the output comes from the mix and not from the signal.
    std::vector<float> steady(static_cast<std::size_t>(kBlock) * 2, 0.5f);
    reverb.process(steady.data(), kBlock);
    // Before the first echo arrives, the output is the dry signal fading out.
    EXPECT_NEAR(steady[0], 0.5f, 0.01f);
    // A straight fade from 0.5 to 0 over the 512 frames moves by about 0.00098 a frame and just
    // passes; one much shorter than 500 frames, or a sudden switch, fails.
    for (int frame = 1; frame < kBlock; ++frame)
        ASSERT_LT(std::fabs(steady[static_cast<std::size_t>(frame) * 2] - steady[static_cast<std::size_t>(frame - 1) * 2]), 0.001f) << "frame " << frame;
}

} // namespace
