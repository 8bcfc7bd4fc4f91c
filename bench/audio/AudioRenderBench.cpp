// The music graph's cost: the main thread's time to start a long AAC file (AudioOpenBench),
// an offline render of ten minutes with every effect on against sox
// applying the same chain on one core, the saving of the bypassed time-pitch unit, and the CPU
// share of real-time playback on the null output.
#include "AudioOpenBench.h"

#include "platform/audio/Graph.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/WavFileOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "support/BenchLine.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

using namespace varnel;

namespace {

constexpr double kRate = 44100.0;
constexpr double kSourceSeconds = 600.0;

EffectsSettings allEffects(double speed, double pitchCents)
{
    EffectsSettings settings;
    settings.eqEnabled = true;
    settings.eqGains = {5, 4, 3, 1, -1, -1, 1, 3, 4, 5}; // every band active
    settings.speed = speed;
    settings.pitchCents = pitchCents;
    settings.reverbEnabled = true;
    settings.reverbSpaceIndex = 3;
    settings.reverbMix = 50;
    return settings;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Renders all of `source` through the engine, into a float WAV at `target` or, without one,
// into nothing; paced on the decode thread as a sound card's clock would. Returns the seconds
// the render took (the engine's set-up not counted), or none when something failed.
std::optional<double> renderOffline(const QString& source, const QString& target, const EffectsSettings& settings)
{
    audio::WavFileOutput* file = nullptr;
    audio::NullOutput* null = nullptr;
    std::unique_ptr<audio::Output> output;
    if (target.isEmpty()) {
        auto manual = std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual, kRate, 1024);
        null = manual.get();
        output = std::move(manual);
    } else {
        auto wav = std::make_unique<audio::WavFileOutput>(target, kRate, 1024);
        file = wav.get();
        output = std::move(wav);
    }
    AudioPlayerEngine engine(std::move(output));
    engine.applyEffects(settings);
    audio::AudioError error;
    if (!engine.load(source, &error)) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(error.message));
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    engine.play();
    audio::PlayerNode& player = engine.graph().player(0);
    const auto frames = static_cast<long long>(kSourceSeconds / settings.speed * kRate);
    for (long long done = 0; done < frames; done += 4096) {
        while (!player.hasBufferedAhead(16384)) {
            player.wakeDecoder();
            std::this_thread::yield();
        }
        const auto block = static_cast<int>(std::min<long long>(4096, frames - done));
        if (null)
            null->step(block);
        else if (!file->renderFrames(block))
            return std::nullopt;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `repeats` offline renders; 0 when one failed.
double bestRender(const QString& source, const QString& target, const EffectsSettings& settings, int repeats)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const std::optional<double> seconds = renderOffline(source, target, settings);
        if (!seconds)
            return 0.0;
        best = std::min(best, *seconds);
    }
    return best;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);

    {
        QTemporaryDir openDir;
        if (!bench::reportMainThreadOpens(openDir.path()))
            return 1;
    }

    // One core for everything, sox included (children inherit the mask).
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(sched_getcpu(), &cpus);
    sched_setaffinity(0, sizeof(cpus), &cpus);

    QTemporaryDir dir;
    const QString source = dir.filePath("ten-minutes.wav");
    if (!run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=%1").arg(kSourceSeconds),
                        "-ac", "2", "-c:a", "pcm_s16le", source}))
        return 1;
    const QString ours = dir.filePath("ours.wav");
    const QString theirs = dir.filePath("sox.wav");

    bool ok = true;
    const double oursSeconds = bestRender(source, ours, allEffects(1.25, 300), 2);
    QStringList soxArguments = {source, "-e", "floating-point", "-b", "32", theirs};
    for (int frequency : {32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000})
        soxArguments << "equalizer" << QString::number(frequency) << "1o" << "3";
    soxArguments << "tempo" << "1.25" << "pitch" << "300" << "reverb" << "50";
    const double soxSeconds = bench::bestSeconds([&] { ok = run("sox", soxArguments) && ok; }, 2);
    if (!ok || oursSeconds == 0.0)
        return 1;
    bench::report("audio_offline_render_all_effects_10min", oursSeconds, soxSeconds, "s");

    const double bypassedSeconds = bestRender(source, {}, allEffects(1.0, 0), 3);
    const double stretchedSeconds = bestRender(source, {}, allEffects(1.25, 300), 3);
    if (bypassedSeconds == 0.0 || stretchedSeconds == 0.0)
        return 1;
    // Two views of the same runs. Wall time for the same ten minutes of input: ratio = time
    // with the unit working / time with it bypassed. Render speed, in seconds of output per
    // second of work: ratio = bypassed speed / working speed (the unit at rate 1.25 makes 8
    // minutes of output from the 10). The goal is 3 or more.
    bench::report("audio_timepitch_bypass_10min", bypassedSeconds, stretchedSeconds, "s");
    bench::report("audio_timepitch_bypass_speed_10min", kSourceSeconds / bypassedSeconds, kSourceSeconds / 1.25 / stretchedSeconds,
                  "x_realtime", bench::Better::Higher);

    {
        auto output = std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Clock, kRate, 512);
        AudioPlayerEngine engine(std::move(output));
        engine.applyEffects(allEffects(1.25, 300));
        if (!engine.load(source))
            return 1;
        engine.play();
        QThread::msleep(500); // past start-up
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        QThread::msleep(5000);
        const double cpu = processCpuSeconds() - cpuBefore;
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        // ratio = the 3 % budget / the share used (goal: 1 or more).
        bench::report("audio_realtime_cpu_all_effects", 100.0 * cpu / wall.count(), 3.0, "%core");
    }
    return 0;
}
