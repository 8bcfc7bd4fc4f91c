/*
 * Plays music files through two graph players that swap roles: one is active, the other holds the
 * track being faded out. load(), seek() and crossfade() raise m_generation, stop what they replace
 * and schedule the active file; a segment's completion counts only while the generation it was
 * scheduled under still stands. m_startFrame turns the player's clock into a position in the file,
 * and a timer drives the fade through fadeStep(). Files are let go of through releaseOffThread(),
 * so that closing on a slow disk does not hold up the caller.
 */
#include "playback/AudioPlayerEngine.h"

#include "platform/audio/AudioFile.h"
#include "platform/audio/Graph.h"
#include "platform/audio/Output.h"
#include "platform/ThreadHandOver.h"
#include "platform/UnjoinedPool.h"
#include "playback/CrossfadeCurve.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace varnel {

namespace {
// Loaded at construction with the mix at 0, so it is not heard; applyEffects() loads the chosen
// space before it raises the mix.
constexpr int kMediumHallPreset = 3;

// Opens and closes of the player's files: a disk that stopped answering holds a worker here,
// never the window, and nothing waits for them at quit.
unjoined_pool::Pool* fileWorkers()
{
    static unjoined_pool::Pool* const pool = unjoined_pool::make(QStringLiteral("audio-file-open"), 4);
    return pool;
}

// An open's outcome on its way to the window. Dropped untaken (its receiver went first), it
// closes the file on a worker rather than wherever the last reference happens to go.
struct OpenOutcome {
    std::shared_ptr<audio::AudioFile> file;
    audio::AudioError error;
    // Once the continuation has moved the file out, this pointer is null and no job is started;
    // only an undelivered file is closed here.
    ~OpenOutcome() { AudioPlayerEngine::releaseOffThread(std::move(file)); }
};
} // namespace

AudioPlayerEngine::AudioPlayerEngine(QObject* parent) : AudioPlayerEngine(audio::Output::makeSystemOutput(), parent)
{
}

AudioPlayerEngine::AudioPlayerEngine(std::unique_ptr<audio::Output> output, QObject* parent)
    : QObject(parent)
{
    // The output calls this on its own thread; the queued call runs on ours and is dropped
    // with the engine.
    output->setConfigurationChangedHandler([this] {
        thread_hand_over::post(this, this, [this] {
            if (m_onConfigurationChanged)
                m_onConfigurationChanged();
        });
    });
    // The handler is set before this move, because the graph owns the output afterwards.
    m_graph = std::make_unique<audio::Graph>(std::move(output));
    configureEQBands(m_graph->equalizer());
    // The equaliser stays bypassed and the reverb dry until applyEffects() is called.
    m_graph->equalizer().setBypassed(true);
    m_graph->reverb().loadFactoryPreset(kMediumHallPreset);
    m_graph->reverb().setWetDryMix(0.0f);
    // The first open of an m4a, m4b or aac file would set GStreamer up on this thread; a
    // worker does it now, long before the first file is loaded.
    thread_hand_over::start(QThreadPool::globalInstance(), this, [] { audio::AudioFile::warmUp(); });
    // Qt's default coarse timer may drift by some percent, which would make the fade steps uneven.
    m_fadeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_fadeTimer, &QTimer::timeout, this, &AudioPlayerEngine::fadeStep);
}

AudioPlayerEngine::~AudioPlayerEngine()
{
    // Joins the render and decode threads before anything they call back into goes away.
    m_graph.reset();
    releaseOffThread(std::move(m_files[0]));
    releaseOffThread(std::move(m_files[1]));
}

void AudioPlayerEngine::openOffThread(const QString& filePath, QObject* context, std::function<void(OpenedFile)> done)
{
    // The future's continuation is dropped by Qt when `context` goes first, whichever thread
    // finishes the open.
    auto promise = std::make_shared<QPromise<std::shared_ptr<OpenOutcome>>>();
    QFuture<std::shared_ptr<OpenOutcome>> future = promise->future();
    promise->start();
    thread_hand_over::start(fileWorkers(), promise.get(), [promise, filePath] {
        auto outcome = std::make_shared<OpenOutcome>();
        outcome->file = audio::AudioFile::open(filePath, &outcome->error);
        thread_hand_over::send(outcome.get()); // the future's own locks are Qt's, unseen
        // A failed open is a result too, so `done` also runs then, with a null file and the error.
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    future.then(context, [done = std::move(done)](const std::shared_ptr<OpenOutcome>& outcome) {
        thread_hand_over::receive(outcome.get());
        done(OpenedFile{std::move(outcome->file), outcome->error});
    });
}

void AudioPlayerEngine::releaseOffThread(std::shared_ptr<audio::AudioFile> file)
{
    if (!file)
        return;
    thread_hand_over::start(fileWorkers(), file.get(), [file = std::move(file)]() mutable { file.reset(); });
}

void AudioPlayerEngine::stopPlayer(int index)
{
    // The player lets go of its reference first, so that the one handed to the worker can be the
    // last. The slot is empty afterwards, which seek() and currentTime() take as no file.
    m_graph->player(index).stop();
    releaseOffThread(std::move(m_files[static_cast<std::size_t>(index)]));
}

void AudioPlayerEngine::applyEffects(const EffectsSettings& settings)
{
    // All bands and the switch go to the render thread as one change.
    audio::Equalizer::Settings equalizer = m_graph->equalizer().settings();
    // Starting from the current settings keeps whatever else they hold; only the switch and the
    // gains are replaced.
    equalizer.bypassed = !settings.eqEnabled;
    // The shorter list sets the limit: with 10 bands and 8 gains, the last two bands keep their
    // old gain.
    for (std::size_t band = 0; band < equalizer.bands.size() && band < settings.eqGains.size(); ++band)
        equalizer.bands[band].gainDb = static_cast<float>(settings.eqGains[band]);
    m_graph->equalizer().setSettings(equalizer);
    m_graph->timePitch().setRate(static_cast<float>(settings.speed));
    m_graph->timePitch().setPitchCents(static_cast<float>(settings.pitchCents));
    if (!settings.reverbEnabled) {
        m_graph->reverb().setWetDryMix(0.0f);
        return;
    }
    const auto& spaces = EffectsSettings::reverbSpaces();
    // An index out of range picks the nearest space: with 5 spaces, -1 gives 0 and 9 gives 4.
    const auto index = static_cast<std::size_t>(std::clamp<std::int64_t>(settings.reverbSpaceIndex, 0, static_cast<std::int64_t>(spaces.size()) - 1));
    m_graph->reverb().loadFactoryPreset(spaces[index].factoryPreset);
    m_graph->reverb().setWetDryMix(static_cast<float>(settings.reverbMix));
}

void AudioPlayerEngine::setVolume(float volume)
{
    m_graph->setMainVolume(volume);
}

float AudioPlayerEngine::volume() const
{
    return m_graph->mainVolume();
}

double AudioPlayerEngine::currentTime() const
{
    const audio::AudioFile* file = activeFile().get();
    if (!file)
        return 0.0;
    const double sampleRate = file->processingFormat().sampleRate;
    // The clock is taken as frames since the segment began, so the segment's own start is added.
    // At 44100 Hz, a segment begun at frame 441000 with 44100 frames played gives 485100 / 44100 =
    // 11 s. Without a reading, the position is the segment's start.
    const std::optional<std::int64_t> playerTime = m_graph->player(activeIndex()).playerSampleTime();
    if (!playerTime)
        return static_cast<double>(m_startFrame) / sampleRate;
    const double seconds = static_cast<double>(*playerTime + m_startFrame) / sampleRate;
    if (!std::isfinite(seconds))
        return 0.0;
    const double duration = file->durationSeconds();
    // The negated test also catches NaN. std::clamp below needs an upper bound that is not under
    // 0.
    if (!(duration > 0.0) || !std::isfinite(duration))
        return 0.0;
    return std::clamp(seconds, 0.0, duration);
}

std::optional<double> AudioPlayerEngine::load(const QString& filePath, audio::AudioError* error)
{
    return load(audio::AudioFile::open(filePath, error), error);
}

std::optional<double> AudioPlayerEngine::load(std::shared_ptr<audio::AudioFile> file, audio::AudioError* error)
{
    if (!file)
        return std::nullopt;
    // Raised before the players stop: a completion still to come from the old segment then carries
    // an older number and is dropped.
    ++m_generation;
    m_fadeTimer.stop();
    // Both stop, since a crossfade may be under way. This empties both slots, so the new file can
    // only go in afterwards.
    stopPlayer(0);
    stopPlayer(1);
    m_files[static_cast<std::size_t>(activeIndex())] = std::move(file);
    m_startFrame = 0;
    // Undoes the gains a fade may have left half way.
    m_graph->setGain(activeIndex(), 1.0f);
    m_graph->setGain(inactiveIndex(), 0.0f);
    if (!start(error))
        return std::nullopt;
    // An empty file gets no segment and so no completion; it is reported here, before load()
    // returns.
    if (activeFile()->lengthFrames() < 1)
        reportFinished();
    else
        scheduleActive(0);
    // The finished handler may have stopped the engine or loaded another file, so the active file
    // is looked up again.
    return activeFile() ? activeFile()->durationSeconds() : 0.0;
}

bool AudioPlayerEngine::start(audio::AudioError* error)
{
    // If the graph already runs, `error` is left untouched.
    return m_graph->isRunning() || m_graph->start(error);
}

void AudioPlayerEngine::play()
{
    start();
    m_graph->player(activeIndex()).play();
}

void AudioPlayerEngine::pause()
{
    m_graph->player(activeIndex()).pause();
}

bool AudioPlayerEngine::isPlaying() const
{
    return m_graph->player(activeIndex()).isPlaying();
}

void AudioPlayerEngine::seek(double seconds)
{
    const audio::AudioFile* file = activeFile().get();
    if (!file)
        return;
    const std::int64_t length = file->lengthFrames();
    const double sampleRate = file->processingFormat().sampleRate;
    const double duration = static_cast<double>(length) / sampleRate;
    // Stays 0 for NaN, infinity and negative times. 12 s in a 10 s file becomes 10 s, which at
    // 44100 Hz is frame 441000, with no frames left to play.
    double target = 0.0;
    if (std::isfinite(seconds) && std::isfinite(duration) && duration > 0.0 && seconds > 0.0)
        target = std::min(seconds, duration);
    const auto frame = static_cast<std::int64_t>(target * sampleRate);
    audio::PlayerNode& player = m_graph->player(activeIndex());
    // Read before stop(), which ends playing.
    const bool wasPlaying = player.isPlaying();
    ++m_generation;
    // Only the player lets go here; m_files keeps the file open for the next segment.
    player.stop();
    m_startFrame = frame;
    if (length - frame < 1) {
        reportFinished();
        // The handler may have switched players or stopped the engine, so the active player is
        // asked for anew and plays only if there is a file.
        if (wasPlaying && activeFile())
            m_graph->player(activeIndex()).play();
        return;
    }
    scheduleActive(frame);
    if (wasPlaying)
        player.play();
}

std::optional<double> AudioPlayerEngine::crossfade(const QString& filePath, double seconds, audio::AudioError* error)
{
    return crossfade(audio::AudioFile::open(filePath, error), seconds, error);
}

std::optional<double> AudioPlayerEngine::crossfade(std::shared_ptr<audio::AudioFile> file, double seconds,
                                                   audio::AudioError* error)
{
    if (!file)
        return std::nullopt;
    ++m_generation;
    m_fadeTimer.stop();
    const int outgoing = activeIndex();
    // The roles swap first, so that activeFile() and scheduleActive() below mean the new track,
    // while the old one plays on as `outgoing`.
    m_activeIsA = !m_activeIsA;
    const int incoming = activeIndex();
    // This player may still be fading out from an earlier crossfade.
    stopPlayer(incoming);
    m_files[static_cast<std::size_t>(incoming)] = std::move(file);
    m_startFrame = 0;
    m_graph->setGain(incoming, 0.0f);
    if (!start(error))
        return std::nullopt;
    // Taken before reportFinished(), whose handler may empty or replace the active slot.
    const double duration = activeFile()->durationSeconds();
    if (activeFile()->lengthFrames() < 1)
        reportFinished();
    else
        scheduleActive(0);
    m_graph->player(incoming).play();
    if (const std::optional<CrossfadePlan> plan = crossfadePlan(seconds)) {
        m_fade = FadeContext{0, plan->steps, outgoing};
        // Whole milliseconds, at least 1: 0.0204 s gives 20 ms, while 0.0004 s would round to 0
        // and make the timer fire on every pass of the event loop.
        const auto interval = std::chrono::milliseconds(std::max<long long>(1, std::llround(plan->intervalSeconds * 1000.0)));
        m_fadeTimer.start(interval);
    } else {
        // Without a plan this is a cut: the old track stops and the new one goes straight to full
        // gain.
        stopPlayer(outgoing);
        m_graph->setGain(outgoing, 0.0f);
        m_graph->setGain(incoming, 1.0f);
    }
    return duration;
}

void AudioPlayerEngine::stop()
{
    // With the number raised, no completion of the stopped segments reaches the finished handler.
    ++m_generation;
    m_fadeTimer.stop();
    stopPlayer(0);
    stopPlayer(1);
    m_startFrame = 0;
}

bool AudioPlayerEngine::isRunning() const
{
    return m_graph->isRunning();
}

float AudioPlayerEngine::gainA() const
{
    return m_graph->gain(0);
}

float AudioPlayerEngine::gainB() const
{
    return m_graph->gain(1);
}

audio::AudioFormat AudioPlayerEngine::outputFormat() const
{
    return m_graph->format();
}

void AudioPlayerEngine::scheduleActive(std::int64_t fromFrame)
{
    // A segment scheduled under 7 is ignored once a seek has made the number 8. The comparison
    // runs on the engine's thread, so m_generation needs no lock.
    const std::int64_t generation = m_generation;
    // The completion runs on the node's decode thread; the queued call brings it here and is
    // dropped when the engine is gone or the schedule was replaced meanwhile.
    const std::shared_ptr<audio::AudioFile>& file = activeFile();
    m_graph->player(activeIndex()).scheduleSegment(file, fromFrame, file->lengthFrames() - fromFrame, [this, generation] {
        thread_hand_over::post(this, this, [this, generation] {
            if (generation == m_generation)
                reportFinished();
        });
    });
}

// Calls the handler directly, and the handler may call load(), crossfade() or stop() before this
// returns. Callers must look up the active file and player again afterwards.
void AudioPlayerEngine::reportFinished()
{
    if (m_onTrackFinished)
        m_onTrackFinished();
}

void AudioPlayerEngine::fadeStep()
{
    // Counted up first: the first tick applies step 1, and with 50 steps the 50th tick ends the
    // fade.
    m_fade.step += 1;
    const CrossfadeGains gains = equalPowerGains(m_fade.step, m_fade.steps);
    const int outgoing = m_fade.outgoingPlayer;
    m_graph->setGain(outgoing, gains.outgoing);
    m_graph->setGain(1 - outgoing, gains.incoming);
    if (m_fade.step >= m_fade.steps) {
        m_fadeTimer.stop();
        stopPlayer(outgoing);
        m_graph->setGain(outgoing, 0.0f);
    }
}

} // namespace varnel
