// The main thread's share of starting a long AAC file: AudioPlayerEngine::load() for a 1-hour
// m4a and a 1-hour raw ADTS stream, each the first open of its file in the process, against
// one 16 ms frame at 60 Hz. GStreamer's one-time set-up runs on the engine's worker from the
// engine's start; its cost is printed for reference.
#include "AudioOpenBench.h"

#include "platform/audio/AudioFile.h"
#include "platform/audio/NullOutput.h"
#include "playback/AudioPlayerEngine.h"
#include "support/BenchLine.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <cstdio>

namespace varnel::bench {

namespace {

constexpr double kFrameMs = 16.0;

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A minute of pink noise as ADTS, repeated to an hour, and the same stream in an MP4 box.
bool makeHourFiles(const QString& folder, QString& adts, QString& m4a)
{
    const QDir dir(folder);
    const QString minute = dir.filePath("minute.aac");
    adts = dir.filePath("hour.aac");
    m4a = dir.filePath("hour.m4a");
    return ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=60", "-ac", "2",
                   "-c:a", "aac", "-b:a", "128k", "-f", "adts", minute})
        && ffmpeg({"-stream_loop", "59", "-i", minute, "-c", "copy", "-f", "adts", adts})
        && ffmpeg({"-i", adts, "-c", "copy", "-movflags", "+faststart", m4a});
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

bool reportMainThreadOpens(const QString& folder)
{
    QString adts;
    QString m4a;
    if (!makeHourFiles(folder, adts, m4a))
        return false;

    AudioPlayerEngine engine(std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual));
    // The player's engine is made at launch, long before the first file: let its worker finish.
    const auto warmUpStart = std::chrono::steady_clock::now();
    audio::AudioFile::warmUp();
    std::printf("# GStreamer set-up on the engine's worker (not the main thread): %.1f ms or less\n", millisecondsSince(warmUpStart));

    for (const auto& [name, path] : {std::pair{"audio_open_main_thread_1h_m4a", m4a}, std::pair{"audio_open_main_thread_1h_aac", adts}}) {
        audio::AudioError error;
        const auto start = std::chrono::steady_clock::now();
        const std::optional<double> length = engine.load(path, &error);
        const double milliseconds = millisecondsSince(start);
        if (!length || *length < 3500.0) {
            std::fprintf(stderr, "%s: %s\n", name, length ? "wrong length" : qPrintable(error.message));
            return false;
        }
        report(name, milliseconds, kFrameMs, "ms");
    }
    return true;
}

} // namespace varnel::bench
