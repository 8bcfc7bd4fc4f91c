#pragma once

#include "platform/audio/AudioFormat.h"
#include "playback/EffectsSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

namespace audio {
class AudioFile;
class Graph;
class Output;
} // namespace audio

// The music player's audio graph: two player nodes for crossfades, each behind its own gain,
// summed into the equaliser, time-pitch and reverb, then the main mixer (the music volume).
// It plays one file at a time, switches with a cut or an equal-power crossfade, reports when
// the file has played out and when the output configuration changed, and owns no playback
// policy: the player model decides what to load and when.
//
// Threads: every member on the main thread. Callbacks arrive on the main thread. The render
// and decode threads live in the platform layer underneath.
//
// Errors: load(), crossfade() and start() fail with the audio layer's error (a file that is
// missing or not audio, an output that cannot start); the engine adds no texts of its own.
//
// Files: opening one and closing it may wait for its disk (a network share or USB disk that
// stopped answering). The window opens files with openOffThread() and hands them to load() or
// crossfade(); a file the engine lets go of is closed on a worker, never on the caller's thread.
class AudioPlayerEngine : public QObject {
    Q_OBJECT
public:
    // Plays through the system's sound server.
    explicit AudioPlayerEngine(QObject* parent = nullptr);
    // Plays through `output` (a null or file output in tests and benchmarks).
    explicit AudioPlayerEngine(std::unique_ptr<audio::Output> output, QObject* parent = nullptr);
    ~AudioPlayerEngine() override;

    // Sets equaliser, speed, pitch and reverb. `settings` must be sanitised.
    void applyEffects(const EffectsSettings& settings);
    // The music volume, 0 … 1 (the main mixer's output volume).
    void setVolume(float volume);
    float volume() const;

    // Seconds into the active file, from the active player's render clock.
    double currentTime() const;
    // Replaces whatever plays with `filePath` on the active player, scheduled from its start
    // but not playing. Returns the file's length in seconds. On an open failure nothing has
    // changed; on an output start failure the file stays loaded but nothing is scheduled.
    // Opens the file on the calling thread: for callers off the window (tests, benchmarks).
    std::optional<double> load(const QString& filePath, audio::AudioError* error = nullptr);
    // The same with a file already opened (by openOffThread()); a null `file` fails with `error`
    // left as it is.
    std::optional<double> load(std::shared_ptr<audio::AudioFile> file, audio::AudioError* error = nullptr);
    // Starts the output if it is not running.
    bool start(audio::AudioError* error = nullptr);
    // Starts the output if needed (a failure is ignored) and plays the active player.
    void play();
    // Pauses the active player; the position holds.
    void pause();
    bool isPlaying() const;
    // Moves within the active file; keeps playing if it was. Non-finite or negative times go to
    // the start; a time at or past the end reports the file finished at once.
    void seek(double seconds);
    // Starts `filePath` on the other player and fades over `seconds` (a cut at 0.05 s or less).
    // Returns the new file's length in seconds.
    std::optional<double> crossfade(const QString& filePath, double seconds, audio::AudioError* error = nullptr);
    std::optional<double> crossfade(std::shared_ptr<audio::AudioFile> file, double seconds,
                                    audio::AudioError* error = nullptr);
    // Stops both players and forgets the file. The output keeps running.
    void stop();

    // Opens `filePath` on a worker that nothing waits for (its disk may never answer) and hands
    // the file, or the open's error, to `done` on `context`'s thread. When `context` is gone
    // first, the file is closed on a worker.
    using OpenedFile = std::pair<std::shared_ptr<audio::AudioFile>, audio::AudioError>;
    static void openOffThread(const QString& filePath, QObject* context, std::function<void(OpenedFile)> done);
    // Lets go of `file` on a worker: the last reference closes it, which may wait for its disk.
    // Both of these on any thread.
    static void releaseOffThread(std::shared_ptr<audio::AudioFile> file);

    // Set by the owner: the current schedule of the active file has played out. Called once
    // per schedule, never for a file that was replaced, seeked away from or stopped.
    void setOnTrackFinished(std::function<void()> callback) { m_onTrackFinished = std::move(callback); }
    // Set by the owner: the output was moved, suspended or failed; restart it from here.
    void setOnConfigurationChanged(std::function<void()> callback) { m_onConfigurationChanged = std::move(callback); }

    // Inspection, for the player model's views and for tests.
    bool hasFile() const { return activeFile() != nullptr; }
    bool activeIsA() const { return m_activeIsA; }
    bool isFading() const { return m_fadeTimer.isActive(); }
    bool isRunning() const;
    float gainA() const;
    float gainB() const;
    std::int64_t generation() const { return m_generation; }
    audio::AudioFormat outputFormat() const;
    // The graph underneath, for offline renderers (tests, benchmarks) that pace the output.
    audio::Graph& graph() { return *m_graph; }

private:
    struct FadeContext {
        int step = 0;
        int steps = 0;
        int outgoingPlayer = 0;
    };
    int activeIndex() const { return m_activeIsA ? 0 : 1; }
    int inactiveIndex() const { return m_activeIsA ? 1 : 0; }
    const std::shared_ptr<audio::AudioFile>& activeFile() const { return m_files[static_cast<std::size_t>(activeIndex())]; }
    // Stops the player and lets go of its file off this thread.
    void stopPlayer(int index);
    void scheduleActive(std::int64_t fromFrame);
    void reportFinished();
    void fadeStep();

    std::unique_ptr<audio::Graph> m_graph;
    bool m_activeIsA = true;
    // The file each player holds (or last held), kept here so that the last reference is never
    // dropped on this thread: a player's stop() lets go of its own at once.
    std::array<std::shared_ptr<audio::AudioFile>, 2> m_files;
    std::int64_t m_startFrame = 0;
    std::int64_t m_generation = 0;
    QTimer m_fadeTimer;
    FadeContext m_fade;
    std::function<void()> m_onTrackFinished;
    std::function<void()> m_onConfigurationChanged;
};

} // namespace varnel
