/*
 * Plays one file at a time through a GStreamer playbin that is controlled from the player's thread
 * while frames, sound and bus messages arrive on GStreamer's. Pictures go straight into the
 * FrameSlot. Picture sizes and bus messages are posted through the Bridge as queued calls, stamped
 * with the number of the load they came from, so that the handlers can ignore those of an earlier
 * file. A load opens paused; until its first ASYNC_DONE, play() and seek() only record what is
 * wanted, and handleAsyncDone() carries it out. A failure lasts until the next setSource().
 */
#include "platform/media/GstPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace varnel::media {
namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// playbin's flags: video, audio and its software volume; no text overlay (the session draws
// subtitles itself) and no extra colour balance (the filter has its own).
constexpr int kPlayFlags = (1 << 0) | (1 << 1) | (1 << 4);
constexpr int kTickMs = 250;
// decodebin can swallow a demuxer's error that arrives while it is still plugging elements,
// leaving the pipeline opening for ever; a file not open by then is reported as unplayable.
constexpr int kOpenLimitMs = 15000;
constexpr int kEqualizerPeakType = 0; // GstIirEqualizerBandType: peak
constexpr double kBandwidthPerHz = 0.7071; // one octave: half the gain half an octave off

// The bin gets ghost pads for its unlinked ends and comes with a floating reference, which playbin
// takes over. The constructor checks for null.
GstElement* parsedBin(const char* description)
{
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (error) {
        qWarning("GstPlayer: %s", error->message);
        g_clear_error(&error);
    }
    return bin;
}

// Keeps a mapped frame alive for as long as the QImage that wraps it.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame;

    static void release(void* info)
    {
        auto* mapped = static_cast<MappedFrame*>(info);
        gst_video_frame_unmap(&mapped->frame);
        gst_sample_unref(mapped->sample);
        delete mapped;
    }
};

// Whether a sound server or card takes audio: autoaudiosink opens the first output that works
// and falls back to a fake sink of its own when none does.
bool soundOutputWorks()
{
    GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr);
    if (!probe)
        return false;
    gst_object_ref_sink(probe);
    bool works = false;
    // READY is the step at which autoaudiosink picks its child, so nothing has to be played to
    // find out. The child's factory name then tells a real output from the fake one.
    if (gst_element_set_state(probe, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        GstIterator* children = gst_bin_iterate_elements(GST_BIN(probe));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            if (factory && std::strcmp(GST_OBJECT_NAME(factory), "fakesink") != 0)
                works = true;
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(children);
    }
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return works;
}

} // namespace

// State shared with GStreamer's threads. `player` is cleared (under `lock`) before the player
// goes away, so nothing is posted to it afterwards.
struct GstPlayer::Bridge {
    std::mutex lock;
    GstPlayer* player = nullptr;
    std::atomic<quint64> load{0};
    FrameSlot* frames = nullptr;
    const EqualizerFeed* equalizer = nullptr;
    GstElement* equalizerElement = nullptr; // owned by the pipeline
    GstElement* boostElement = nullptr;     // owned by the pipeline

    // Touched only on the video streaming thread.
    QSize lastSize;
    // Touched only on the audio streaming thread.
    quint64 equalizerVersion = 0;
    // Kept across loads together with its version, like the elements it was applied to, so a new
    // file starts with the same sound settings.
    EqualizerSettings equalizerSettings;

    template <typename Call>
    void post(Call call)
    {
        // Held during the post as well, so the player can't go away between the test and
        // invokeMethod(). The call runs later on the player's thread; Qt drops it if the player is
        // destroyed first.
        std::lock_guard guard(lock);
        if (player)
            QMetaObject::invokeMethod(player, std::move(call), Qt::QueuedConnection);
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data);
    static GstFlowReturn onPreroll(GstAppSink* sink, gpointer data);
    void deliver(GstSample* sample);
    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    static GstPadProbeReturn onAudioBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data);
};

struct GstPlayer::Pipeline {
    GstElement* playbin = nullptr;
    GstElement* balance = nullptr; // owned by the playbin's video filter

    ~Pipeline()
    {
        if (!playbin)
            return;
        // Stops the streaming threads first; after that the bus gives up its pointer to the
        // Bridge.
        gst_element_set_state(playbin, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }
};

// Runs on the streaming thread. There is no sample at the end of the stream or when the sink is
// stopping, which isn't an error, so the answer is OK either way.
GstFlowReturn GstPlayer::Bridge::onSample(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_sample(sink))
        static_cast<Bridge*>(data)->deliver(sample);
    return GST_FLOW_OK;
}

// The first frame while paused (and after a seek while paused).
GstFlowReturn GstPlayer::Bridge::onPreroll(GstAppSink* sink, gpointer data)
{
    if (GstSample* sample = gst_app_sink_pull_preroll(sink))
        static_cast<Bridge*>(data)->deliver(sample);
    return GST_FLOW_OK;
}

// Takes over `sample`.
void GstPlayer::Bridge::deliver(GstSample* sample)
{
    Bridge* bridge = this;
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // On the heap because it outlives this call: the image below runs release() when its last copy
    // goes. If mapping fails, there is no image to do that, so the sample and the struct are
    // released by hand.
    auto* mapped = new MappedFrame;
    mapped->sample = sample;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || !gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        delete mapped;
        return;
    }
    const int width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
    const QImage image(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), width, height,
                       GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGBA8888, &MappedFrame::release,
                       mapped);

    // The display size: pixels stretched by their aspect ratio.
    const int parN = std::max(1, GST_VIDEO_INFO_PAR_N(&info));
    const int parD = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
    // Only the width is stretched: 720x576 with a pixel ratio of 16:15 is shown as 768x576.
    const QSize display(int(std::lround(double(width) * parN / parD)), height);
    // Posts a change only, not a call for each frame. The load number is read now, on the
    // streaming thread, so a size still queued when another file is set is recognised as old.
    if (display != bridge->lastSize) {
        bridge->lastSize = display;
        const quint64 load = bridge->load.load();
        bridge->post([bridge, load, display] {
            if (bridge->player)
                bridge->player->handleNaturalSize(load, display);
        });
    }
    bridge->frames->publish(image);
}

// Runs on the thread that posts the message, which may be a streaming thread. The handlers change
// the pipeline's state, and stopping it waits for those threads, so the work is queued to the
// player's thread instead. Each message is then dropped, as nothing here reads the bus's own
// queue.
GstBusSyncReply GstPlayer::Bridge::onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* bridge = static_cast<Bridge*>(data);
    const quint64 load = bridge->load.load();
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        bridge->post([bridge, load] { bridge->player->handleAsyncDone(load); });
        break;
    case GST_MESSAGE_EOS:
        bridge->post([bridge, load] { bridge->player->handleEndOfStream(load); });
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        bridge->post([bridge, load] { bridge->player->handleDurationChanged(load); });
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QString::fromUtf8(error && error->message ? error->message : "Playback failed.");
        g_clear_error(&error);
        bridge->post([bridge, load, text] { bridge->player->handleError(load, text); });
        break;
    }
    default:
        break;
    }
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstPadProbeReturn GstPlayer::Bridge::onAudioBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* bridge = static_cast<Bridge*>(data);
    // Asked for each audio buffer, ahead of the equaliser; mostly nothing has changed and the
    // buffer just passes. A change made while paused is applied when the next buffer comes
    // through.
    if (!bridge->equalizer || !bridge->equalizer->takeIfChanged(bridge->equalizerVersion, bridge->equalizerSettings))
        return GST_PAD_PROBE_OK;
    const EqualizerSettings& settings = bridge->equalizerSettings;
    for (int band = 0; band < EqualizerSettings::kBandCount; ++band) {
        GObject* child = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(bridge->equalizerElement), guint(band));
        if (!child)
            continue;
        const double frequency = settings.frequenciesHz[size_t(band)];
        const double gain = std::clamp(settings.gainsDb[size_t(band)], -24.0, 12.0); // the element's range
        // clamp() lets a NaN through, so it is caught here and becomes 0 dB. The bandwidth grows
        // with the frequency: 707.1 Hz for a band at 1000 Hz.
        g_object_set(child, "type", kEqualizerPeakType, "freq", frequency, "bandwidth", kBandwidthPerHz * frequency,
                     "gain", std::isfinite(gain) ? gain : 0.0, nullptr);
        g_object_unref(child);
    }
    // Decibels become an amplitude factor: 6 dB gives about 2, and 20 dB gives 10, the most the
    // volume element takes.
    const double boost = std::pow(10.0, settings.globalGainDb / 20.0);
    g_object_set(bridge->boostElement, "volume", std::isfinite(boost) ? std::clamp(boost, 0.0, 10.0) : 1.0, nullptr);
    return GST_PAD_PROBE_OK;
}

GstPlayer::GstPlayer(QObject* parent)
    : GstPlayer(Options{}, parent)
{
}

GstPlayer::GstPlayer(Options options, QObject* parent)
    : Player(parent)
    , m_options(options)
    , m_bridge(std::make_shared<Bridge>())
{
    ensureInitialised();
    m_bridge->player = this;
    m_bridge->frames = &m_frames;
    m_bridge->equalizer = options.equalizer;
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &GstPlayer::emitTick);

    auto pipeline = std::make_unique<Pipeline>();
    pipeline->playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* videoFilter = parsedBin("videoflip video-direction=auto ! videobalance name=balance");
    // deliver() wraps the pixels as RGBA and relies on these caps. With enable-last-sample left
    // on, the sink would keep a reference to a frame of its own.
    GstElement* videoSink =
        parsedBin("videoconvert n-threads=0 ! video/x-raw,format=RGBA ! appsink name=frames enable-last-sample=false");
    GstElement* audioFilter = parsedBin("audioconvert ! equalizer-nbands name=eq num-bands=10 ! volume name=boost");
    GstElement* audioSink = nullptr;
    // Without a sound output the sound still runs on the clock, so the picture keeps pace.
    const bool silent =
        options.audioCapturePath.isEmpty() && (options.silentAudio || !soundOutputWorks());
    // A capture path wins over `silentAudio`, and the sound output is probed only when neither was
    // asked for.
    if (!options.audioCapturePath.isEmpty()) {
        audioSink = parsedBin("audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink name=capture");
        if (GstElement* file = audioSink ? gst_bin_get_by_name(GST_BIN(audioSink), "capture") : nullptr) {
            g_object_set(file, "location", options.audioCapturePath.toLocal8Bit().constData(), nullptr);
            gst_object_unref(file);
        }
    } else {
        audioSink = gst_element_factory_make(silent ? "fakesink" : "autoaudiosink", nullptr);
    }
    if (!pipeline->playbin || !videoFilter || !videoSink || !audioFilter || !audioSink) {
        qWarning("GstPlayer: a GStreamer element is missing; nothing will play");
        // These still have floating references; sinking and then dropping them frees the ones that
        // were made. The null playbin is what setSource(), play(), seek() and the others test for,
        // so the object can still be used but plays nothing.
        for (GstElement* element : {pipeline->playbin, videoFilter, videoSink, audioFilter, audioSink}) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        pipeline->playbin = nullptr;
        m_pipeline = std::move(pipeline);
        return;
    }
    gst_object_ref_sink(pipeline->playbin);
    local_input::confine(pipeline->playbin);

    pipeline->balance = gst_bin_get_by_name(GST_BIN(videoFilter), "balance");
    gst_object_unref(pipeline->balance); // the bin keeps it alive

    GstElement* appsink = gst_bin_get_by_name(GST_BIN(videoSink), "frames");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &Bridge::onSample;
    callbacks.new_preroll = &Bridge::onPreroll;
    // The sink, the pad probe and the bus handler hold the Bridge as a raw pointer and don't keep
    // it alive. The pipeline must therefore be gone before the Bridge, which the destructor sees
    // to.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, m_bridge.get(), nullptr);
    g_object_set(appsink, "sync", gboolean(!options.unsynced), nullptr);
    gst_object_unref(appsink);
    // fakesink ignores the clock by default and would swallow the sound at once. With `unsynced`,
    // picture and silent sound both run as fast as they decode.
    if (silent)
        g_object_set(audioSink, "sync", gboolean(!options.unsynced), nullptr);

    // Both references are given back just below; the filter bin keeps the elements alive for
    // onAudioBuffer().
    m_bridge->equalizerElement = gst_bin_get_by_name(GST_BIN(audioFilter), "eq");
    m_bridge->boostElement = gst_bin_get_by_name(GST_BIN(audioFilter), "boost");
    gst_object_unref(m_bridge->equalizerElement);
    gst_object_unref(m_bridge->boostElement);
    GstPad* audioIn = gst_element_get_static_pad(audioFilter, "sink");
    gst_pad_add_probe(audioIn, GST_PAD_PROBE_TYPE_BUFFER, &Bridge::onAudioBuffer, m_bridge.get(), nullptr);
    gst_object_unref(audioIn);

    g_object_set(pipeline->playbin, "flags", kPlayFlags, "video-filter", videoFilter, "video-sink", videoSink,
                 "audio-filter", audioFilter, "audio-sink", audioSink, nullptr);
    GstBus* bus = gst_element_get_bus(pipeline->playbin);
    // A sync handler is called as the message is posted, so it needs no GLib main loop.
    gst_bus_set_sync_handler(bus, &Bridge::onBusMessage, m_bridge.get(), nullptr);
    gst_object_unref(bus);
    m_pipeline = std::move(pipeline);
}

GstPlayer::~GstPlayer()
{
    {
        // The lock is released before the pipeline stops. A streaming thread may be waiting for it
        // in post(), and stopping waits for that thread, so holding on to it would block both.
        std::lock_guard guard(m_bridge->lock);
        m_bridge->player = nullptr;
    }
    m_pipeline.reset(); // stops GStreamer's threads before the bridge goes
    m_frames.clear();
}

void GstPlayer::setSource(const QString& path)
{
    if (m_pipeline->playbin)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL); // joins the old load's threads
    m_file.reset();
    // Raised only after the old threads have stopped, so whatever they posted carries the old
    // number.
    m_bridge->load = ++m_load;
    m_source = path;
    m_frames.clear();
    m_atEnd = false;
    m_prerolled = false;
    m_failed = false;
    m_pendingSeek.reset();
    m_seekInFlight = false;
    m_lastPosition = 0;
    m_duration.reset();
    m_naturalSize.reset();
    setPlaying(false);
    if (path.isEmpty() || !m_pipeline->playbin)
        return;
    // The streaming thread that owns this has stopped, so it can be written here. Without the
    // reset, a new file with the same size as the last would never report it.
    m_bridge->lastSize = {};
    const quint64 load = m_load;
    m_file.emplace(path);
    if (!m_file->isReadable()) {
        // Reported once the caller has had the chance to listen, like any other failure.
        QMetaObject::invokeMethod(
            this, [this, load, reason = m_file->refusal()] { handleError(load, reason); },
            Qt::QueuedConnection);
        return;
    }
    g_object_set(m_pipeline->playbin, "uri", m_file->uri().constData(), "volume", m_volume, nullptr);
    setPictureBalance(m_balance);
    gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
    // A timer left from an earlier file finds another load number and does nothing.
    QTimer::singleShot(kOpenLimitMs, this, [this, load] {
        if (load == m_load && !m_prerolled && !m_failed)
            handleError(load, QStringLiteral("The file couldn't be opened."));
    });
}

void GstPlayer::play()
{
    if (m_source.isEmpty() || !m_pipeline->playbin || m_failed)
        return;
    // Playing again from the end starts over; applySeek() clears m_atEnd.
    if (m_atEnd)
        applySeek(0);
    // Until the file has prerolled the pipeline is left to finish opening; it starts playing
    // once it is ready (a state change on top of the opening can lose the opening's error).
    if (m_prerolled)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_PLAYING);
    setPlaying(true);
}

void GstPlayer::pause()
{
    if (m_source.isEmpty() || !m_pipeline->playbin)
        return;
    if (m_prerolled)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
    setPlaying(false);
}

double GstPlayer::currentTime() const
{
    if (m_source.isEmpty() || !m_pipeline->playbin)
        return 0;
    gint64 position = 0;
    // While opening or seeking, the answer is the target that applySeek() stored, and at the end
    // it is the end, so a position display doesn't jump back to a stale value.
    if (m_prerolled && !m_seekInFlight && !m_atEnd
        && gst_element_query_position(m_pipeline->playbin, GST_FORMAT_TIME, &position) && position >= 0) {
        m_lastPosition = double(position) / double(GST_SECOND);
    }
    return m_lastPosition;
}

std::optional<double> GstPlayer::duration() const
{
    // Queried once and then kept until handleDurationChanged() clears it. A length of 0 or less
    // counts as unknown, and the next call asks again.
    if (!m_duration && m_prerolled && m_pipeline->playbin) {
        gint64 length = 0;
        if (gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &length) && length > 0)
            m_duration = double(length) / double(GST_SECOND);
    }
    return m_duration;
}

void GstPlayer::seek(double seconds)
{
    if (m_source.isEmpty() || !m_pipeline->playbin)
        return;
    applySeek(seconds);
}

void GstPlayer::applySeek(double seconds)
{
    const double target = seekTarget(seconds);
    m_lastPosition = target;
    m_atEnd = false;
    // Only the latest target is kept: seeks to 5 s and then 8 s during opening become one seek to
    // 8 s.
    if (!m_prerolled) {
        m_pendingSeek = target;
        return;
    }
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    // The ASYNC_DONE that ends the seek arrives as a queued call on this thread, so it can't be
    // handled before the flag is set. A refused seek leaves the flag false. A target of 1.5 s is
    // passed as 1,500,000,000 ns.
    m_seekInFlight = gst_element_seek_simple(m_pipeline->playbin, GST_FORMAT_TIME, flags,
                                             gint64(std::llround(target * double(GST_SECOND))));
}

void GstPlayer::setVolume(double volume)
{
    // A NaN or an infinity gives full volume. The value is stored even without a playbin, and
    // setSource() passes it on with each file.
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (m_pipeline->playbin)
        g_object_set(m_pipeline->playbin, "volume", m_volume, nullptr);
}

void GstPlayer::setPictureBalance(const PictureBalance& balance)
{
    m_balance = balance;
    if (m_pipeline->balance) {
        // m_balance keeps the values as given; only what the element receives is held to its
        // ranges.
        g_object_set(m_pipeline->balance, "brightness", std::clamp(balance.brightness, -1.0, 1.0), "contrast",
                     std::clamp(balance.contrast, 0.0, 2.0), "saturation", std::clamp(balance.saturation, 0.0, 2.0),
                     nullptr);
    }
}

void GstPlayer::setPlaying(bool playing)
{
    // The ticker follows each call, but rateChanged goes out only on a real change, so callers
    // needn't check the state first.
    if (playing)
        m_ticker.start();
    else
        m_ticker.stop();
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit rateChanged(rate());
}

void GstPlayer::emitTick()
{
    emit tick(currentTime());
}

void GstPlayer::handleAsyncDone(quint64 load)
{
    if (load != m_load)
        return;
    // The first ASYNC_DONE of a load means that the file is open; later ones end a seek or a
    // pause.
    if (!m_prerolled) {
        // A file whose streams playbin can't use (subtitles only, say) opens to nothing.
        gint videoStreams = 0;
        gint audioStreams = 0;
        g_object_get(m_pipeline->playbin, "n-video", &videoStreams, "n-audio", &audioStreams, nullptr);
        if (videoStreams == 0 && audioStreams == 0) {
            handleError(load, QStringLiteral("The file has no sound or picture that can be played."));
            return;
        }
        // Must come before the calls below: without it duration() doesn't query, and applySeek()
        // would just put the target back into m_pendingSeek.
        m_prerolled = true;
        handleDurationChanged(load);
        if (m_pendingSeek)
            applySeek(*std::exchange(m_pendingSeek, std::nullopt));
        if (m_playing)
            gst_element_set_state(m_pipeline->playbin, GST_STATE_PLAYING);
        // The pending seek brings its own ASYNC_DONE. Going on would take this one for it and
        // report the seek as done too early.
        if (m_seekInFlight)
            return;
    }
    if (std::exchange(m_seekInFlight, false))
        emitTick();
}

void GstPlayer::handleEndOfStream(quint64 load)
{
    if (load != m_load)
        return;
    // Stay on the last frame, paused at the end, like a player whose item ran out.
    currentTime();
    // The last position is often just short of the length: 9.97 s of 10 s becomes 10 s. Setting
    // m_atEnd afterwards freezes it, as currentTime() then stops asking the pipeline.
    if (const auto length = duration())
        m_lastPosition = std::max(m_lastPosition, *length);
    m_atEnd = true;
    gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
    setPlaying(false);
    emit tick(m_lastPosition);
    emit endOfItem();
}

void GstPlayer::handleError(quint64 load, const QString& message)
{
    // One failure is reported for each load, even if more errors are already queued behind the
    // first.
    if (load != m_load || m_failed)
        return;
    gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL);
    m_prerolled = false;
    m_seekInFlight = false;
    // Set before the signals go out, so a listener that calls play() from one of them starts
    // nothing.
    m_failed = true;
    setPlaying(false);
    emit failed(message);
}

void GstPlayer::handleNaturalSize(quint64 load, QSize size)
{
    // A size that comes again for the same load isn't signalled twice.
    if (load != m_load || m_naturalSize == size)
        return;
    m_naturalSize = size;
    emit naturalSizeChanged(size);
}

void GstPlayer::handleDurationChanged(quint64 load)
{
    if (load != m_load)
        return;
    // The old length is kept to compare with: an estimate of 61 s corrected to 60 s is signalled
    // again, an unchanged one isn't. Before the preroll duration() finds nothing, so an early
    // message stays silent and handleAsyncDone() calls this once the file is open.
    const std::optional<double> before = m_duration;
    m_duration.reset();
    if (const auto length = duration(); length && length != before)
        emit durationChanged(*length);
}

} // namespace varnel::media
