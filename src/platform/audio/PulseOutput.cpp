/*
 * Plays a RenderSource through the sound server with libpulse's threaded main loop. start()
 * connects a context and then a stream, sleeping on the loop until the state callbacks or a timer
 * signal it; from then on the loop's thread asks for samples through onWrite(). The Connection
 * struct owns the libpulse objects, and m_connection is how the state callbacks reach it. A lost
 * connection clears m_running and notifies the handler, but its objects stay until the next
 * start() or stop(). The source must outlive the running loop.
 */
#include "platform/audio/PulseOutput.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

namespace varnel::audio {

namespace {
constexpr const char* kApplicationName = "Olvex Varnel Media Player";
constexpr double kTargetLatencySeconds = 0.1;
// A server that accepts the connection but never answers must not hold the caller for ever.
constexpr pa_usec_t kStartTimeoutUsec = 5 * PA_USEC_PER_SEC;
} // namespace

struct PulseOutput::Connection {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* startTimer = nullptr;
    bool startTimedOut = false;

    // Stops the loop first, so no callback can run while the rest is released and no lock is
    // needed. The loop itself goes last because the timer, stream and context depend on it. The
    // null checks let a half-built connection be torn down. The caller must not hold the loop's
    // lock, since stopping waits for its thread.
    ~Connection()
    {
        if (mainloop)
            pa_threaded_mainloop_stop(mainloop);
        if (startTimer)
            pa_threaded_mainloop_get_api(mainloop)->time_free(startTimer);
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (mainloop)
            pa_threaded_mainloop_free(mainloop);
    }
};

// Nothing connects to the server until start() is called.
std::unique_ptr<Output> Output::makeSystemOutput(double sampleRate)
{
    return std::make_unique<PulseOutput>(sampleRate);
}

PulseOutput::PulseOutput(double sampleRate) : m_format{sampleRate, 2}
{
}

PulseOutput::~PulseOutput()
{
    stop();
}

bool PulseOutput::start(RenderSource& source, AudioError* error)
{
    if (m_running.load())
        return true;
    stop(); // a stream that failed earlier is torn down first
    // Set before the stream exists, because onWrite() can run before start() returns.
    m_source = &source;
    auto connection = std::make_unique<Connection>();
    // For failures while the loop's lock is held: it unlocks, and the local connection is then
    // destroyed on return. Callers clear m_connection first, so a late state callback finds null
    // instead of a dying object.
    auto fail = [&](const QString& what, int code) {
        setError(error, QStringLiteral("The sound output couldn’t start: %1 (%2).").arg(what, QString::fromUtf8(pa_strerror(code))));
        if (connection->mainloop)
            pa_threaded_mainloop_unlock(connection->mainloop);
        return false;
    };

    connection->mainloop = pa_threaded_mainloop_new();
    if (!connection->mainloop) {
        setError(error, QStringLiteral("The sound output couldn’t start."));
        return false;
    }
    pa_threaded_mainloop_set_name(connection->mainloop, "audio-pulse");
    connection->context = pa_context_new(pa_threaded_mainloop_get_api(connection->mainloop), kApplicationName);
    pa_context_set_state_callback(connection->context, reinterpret_cast<pa_context_notify_cb_t>(&PulseOutput::onContextState), this);
    // Lent to the callbacks before the loop starts, since they need the main loop to signal it.
    // The local pointer keeps ownership until the start has succeeded.
    m_connection = connection.get();
    // The lock is not held yet, so this failure returns directly and does not go through fail().
    if (pa_threaded_mainloop_start(connection->mainloop) < 0) {
        m_connection = nullptr;
        setError(error, QStringLiteral("The sound output couldn’t start."));
        return false;
    }
    pa_threaded_mainloop_lock(connection->mainloop);
    // PA_CONTEXT_NOAUTOSPAWN makes a missing server an error instead of launching one.
    if (pa_context_connect(connection->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_connection = nullptr;
        return fail(QStringLiteral("no sound server"), pa_context_errno(connection->context));
    }
    // One deadline of five seconds covers both waits below, for the context and for the stream.
    // The timer runs on the loop's thread and signals, as otherwise a silent server would leave
    // start() asleep.
    connection->startTimer = pa_context_rttime_new(
        connection->context, pa_rtclock_now() + kStartTimeoutUsec,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* started = static_cast<Connection*>(data);
            started->startTimedOut = true;
            pa_threaded_mainloop_signal(started->mainloop, 0);
        },
        connection.get());
    // The wait releases the lock while it sleeps and can wake for any signal, so the state is read
    // again each time. Ready is tested first, so a connection that completes just as the timer
    // fires still counts.
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(connection->context);
        if (state == PA_CONTEXT_READY)
            break;
        if (connection->startTimedOut) {
            m_connection = nullptr;
            return fail(QStringLiteral("the sound server does not answer"), PA_ERR_TIMEOUT);
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            m_connection = nullptr;
            return fail(QStringLiteral("no sound server"), pa_context_errno(connection->context));
        }
        pa_threaded_mainloop_wait(connection->mainloop);
    }

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(m_format.sampleRate), 2};
    connection->stream = pa_stream_new(connection->context, "Music", &spec, nullptr);
    if (!connection->stream) {
        m_connection = nullptr;
        return fail(QStringLiteral("no stream"), pa_context_errno(connection->context));
    }
    pa_stream_set_state_callback(connection->stream, reinterpret_cast<pa_stream_notify_cb_t>(&PulseOutput::onStreamState), this);
    pa_stream_set_write_callback(connection->stream, reinterpret_cast<pa_stream_request_cb_t>(&PulseOutput::onWrite), this);
    pa_stream_set_moved_callback(connection->stream, reinterpret_cast<pa_stream_notify_cb_t>(&PulseOutput::onMoved), this);
    pa_stream_set_suspended_callback(connection->stream, reinterpret_cast<pa_stream_notify_cb_t>(&PulseOutput::onSuspended), this);
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    // The buffer length is in bytes: 0.1 s at 44100 Hz is 4410 frames of 8 bytes, or 35280. With
    // PA_STREAM_ADJUST_LATENCY the server aims for this as the whole latency, device included. The
    // fields set to -1 are left for the server to choose.
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(kTargetLatencySeconds * 1e6), &spec));
    attributes.prebuf = 0; // start at once; the write callback always fills what is asked
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(connection->stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        m_connection = nullptr;
        return fail(QStringLiteral("the stream was refused"), pa_context_errno(connection->context));
    }
    // The same wait as for the context, now woken by onStreamState().
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(connection->stream);
        if (state == PA_STREAM_READY)
            break;
        if (connection->startTimedOut) {
            m_connection = nullptr;
            return fail(QStringLiteral("the sound server does not answer"), PA_ERR_TIMEOUT);
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            m_connection = nullptr;
            return fail(QStringLiteral("the stream failed"), pa_context_errno(connection->context));
        }
        pa_threaded_mainloop_wait(connection->mainloop);
    }
    pa_threaded_mainloop_get_api(connection->mainloop)->time_free(connection->startTimer);
    // Cleared so that the destructor does not free the timer a second time.
    connection->startTimer = nullptr;
    // Set before the lock is released, so a failure right after it reaches lostStream() as a
    // running stream and is reported.
    m_running.store(true);
    // The loop's thread reads m_connection in every callback: write it while we hold the lock.
    m_connection = connection.release();
    pa_threaded_mainloop_unlock(m_connection->mainloop);
    return true;
}

// Must not run on the loop's own thread, which cannot wait for itself to end; a configuration
// handler therefore has to pass the work on. Calling it again, or before any start, does nothing
// more.
void PulseOutput::stop()
{
    m_running.store(false);
    if (Connection* connection = m_connection) {
        // Callbacks check m_connection; clear it before the loop stops.
        pa_threaded_mainloop_lock(connection->mainloop);
        m_connection = nullptr;
        pa_threaded_mainloop_unlock(connection->mainloop);
        delete connection;
    }
}

// Context and stream can both report the same loss, and the exchange lets only the first notify.
// During start() m_running is still false, so a failure there is returned by start() and not
// notified. Nothing is freed here, because this runs on the loop's thread.
void PulseOutput::lostStream()
{
    if (m_running.exchange(false))
        notifyConfigurationChanged();
}

void PulseOutput::onContextState(void* context, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (!output->m_connection)
        return;
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(static_cast<pa_context*>(context))))
        output->lostStream();
    // Wakes start(), which may be waiting for this state change.
    pa_threaded_mainloop_signal(output->m_connection->mainloop, 0);
}

void PulseOutput::onStreamState(void* stream, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    if (!output->m_connection)
        return;
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(static_cast<pa_stream*>(stream))))
        output->lostStream();
    pa_threaded_mainloop_signal(output->m_connection->mainloop, 0);
}

// Fills the server's request in whole frames of 8 bytes, rendering straight into libpulse's buffer
// to avoid a copy.
void PulseOutput::onWrite(void* streamPointer, std::size_t bytes, void* self)
{
    auto* output = static_cast<PulseOutput*>(self);
    auto* stream = static_cast<pa_stream*>(streamPointer);
    constexpr std::size_t kFrameBytes = 2 * sizeof(float);
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        // The buffer offered can be smaller than asked, so the loop goes on until less than one
        // frame is left. If 16384 of 35280 bytes are offered, 2048 frames are rendered and 18896
        // bytes remain.
        if (pa_stream_begin_write(stream, &data, &size) < 0 || !data || size < kFrameBytes)
            return;
        const std::size_t frames = size / kFrameBytes;
        output->m_source->render(static_cast<float*>(data), static_cast<int>(frames));
        pa_stream_write(stream, data, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        bytes -= frames * kFrameBytes;
    }
}

// The stream goes on playing on the new device and m_running stays true, so a caller that wants a
// fresh stream must call stop() before start().
void PulseOutput::onMoved(void*, void* self)
{
    static_cast<PulseOutput*>(self)->notifyConfigurationChanged();
}

void PulseOutput::onSuspended(void* stream, void* self)
{
    // This callback comes for both suspend and resume. The query gives 1 only when suspended, so a
    // resume or an error is not notified.
    if (pa_stream_is_suspended(static_cast<pa_stream*>(stream)) == 1)
        static_cast<PulseOutput*>(self)->notifyConfigurationChanged();
}

} // namespace varnel::audio
