/*
 * Makes test sound files by running ffmpeg, measures level and pitch of rendered samples, and
 * drives a playback engine by hand. A test usually makes a file, loads it through ManualEngine,
 * calls render() and then takes the captured samples to measure them. Samples are stereo and
 * interleaved, so frame i has its left value at 2i and its right value at 2i + 1. The engine and
 * the test share one manual output, which moves on when render() steps it.
 */
#include "AudioTestSupport.h"

#include "platform/audio/Graph.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace varnel::test {

QString makeAudio(const QString& folder, const QString& fileName, const QString& lavfiSource, double seconds,
                  const QStringList& codecArguments, int sampleRate, int channels)
{
    const QString path = QDir(folder).filePath(fileName);
    // The source must already carry an option, because the rest is joined with a colon:
    // "sine=frequency=440" at 44100 for 1 second becomes
    // "sine=frequency=440:sample_rate=44100:duration=1".
    QStringList arguments = {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             QStringLiteral("%1:sample_rate=%2:duration=%3").arg(lavfiSource).arg(sampleRate).arg(seconds),
                             "-ac", QString::number(channels)};
    arguments += codecArguments;
    arguments << path;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", arguments);
    const bool finished = ffmpeg.waitForFinished(60000);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. The path
    // is returned even after a failure, so a later load may fail too.
    EXPECT_TRUE(finished && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

QString makeFrameIndexWav(const QString& folder, double seconds)
{
    const QString path = QDir(folder).filePath("frames.wav");
    QProcess ffmpeg;
    // The escaped commas keep ffmpeg from reading them as filter separators, and the bar separates
    // the two channels. The index wraps after 65536 frames, about 1.49 s: frame 65537 holds
    // 1/65536 and reads back as 1.
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("aevalsrc=exprs=mod(n\\,65536)/65536|mod(n\\,65536)/65536:s=44100:d=%1").arg(seconds),
                            "-c:a", "pcm_f32le", path});
    const bool finished = ffmpeg.waitForFinished(60000);
    EXPECT_TRUE(finished && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
}

double rmsDb(const float* interleaved, std::size_t frames)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < frames * 2; ++i)
        sum += static_cast<double>(interleaved[i]) * interleaved[i];
    // Zero frames would divide by zero, hence the 1. The floor of 1e-12 makes pure silence -240 dB
    // instead of minus infinity.
    const double rms = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, frames * 2)));
    return 20.0 * std::log10(std::max(rms, 1e-12));
}

double zeroCrossingFrequency(const float* interleaved, std::size_t frames, double sampleRate)
{
    long first = -1;
    long last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < frames; ++i) {
        // The first crossing only opens the measurement, so crossings counts whole periods: 11
        // crossings spread over 1000 frames are 10 periods, 441 Hz at 44.1 kHz. Fewer than two
        // return 0.
        if (interleaved[(i - 1) * 2] < 0.0f && interleaved[i * 2] >= 0.0f) {
            if (first < 0)
                first = static_cast<long>(i);
            else
                ++crossings;
            last = static_cast<long>(i);
        }
    }
    if (crossings == 0)
        return 0.0;
    return crossings * sampleRate / static_cast<double>(last - first);
}

ManualEngine::ManualEngine()
{
    auto output = std::make_unique<audio::NullOutput>(audio::NullOutput::Mode::Manual, 44100.0, 512);
    // Taken before the move, as the engine owns the output afterwards.
    m_output = output.get();
    m_output->setCapture(true);
    m_engine = std::make_unique<AudioPlayerEngine>(std::move(output));
}

void ManualEngine::render(long long frames)
{
    audio::Graph& graph = m_engine->graph();
    while (frames > 0) {
        // The last block may be shorter: 1300 frames become 512, 512 and 276.
        const int block = static_cast<int>(std::min<long long>(frames, 512));
        // Rendering here is faster than real time; wait for the decode threads as a sound card
        // would by its clock, so no block is starved.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int node = 0; node < 2; ++node) {
            while (graph.player(node).isPlaying() && !graph.player(node).hasBufferedAhead(16384)
                   && std::chrono::steady_clock::now() < deadline) {
                graph.player(node).wakeDecoder();
                QThread::usleep(100);
            }
        }
        m_output->step(block);
        QCoreApplication::processEvents();
        frames -= block;
    }
    // Completions come from the decode threads a little later; wait until every one has been
    // posted, then deliver them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int node = 0; node < 2; ++node) {
        while (graph.player(node).completionPending() && std::chrono::steady_clock::now() < deadline) {
            graph.player(node).wakeDecoder();
            QThread::usleep(100);
        }
    }
    QCoreApplication::processEvents();
}

std::vector<float> ManualEngine::takeCaptured()
{
    std::vector<float> captured = m_output->captured();
    m_output->clearCaptured();
    return captured;
}

} // namespace varnel::test
