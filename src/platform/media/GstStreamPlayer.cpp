#include "platform/media/GstStreamPlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace varnel::media {
namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

constexpr int kAudioOnlyFlags = (1 << 1) | (1 << 4); // GstPlayFlags: audio, soft volume
constexpr int kEqualizerPeakType = 0;                // GstIirEqualizerBandType: peak
constexpr double kBandwidthPerHz = 0.7071;           // one octave

} // namespace

// State shared with GStreamer's threads. `player` is cleared (under `lock`) before the player
// goes away, so nothing is posted to it afterwards.
struct GstStreamPlayer::Bridge {
    std::mutex lock;
    GstStreamPlayer* player = nullptr;
    const EqualizerFeed* equalizer = nullptr;
    GstElement* equalizerElement = nullptr; // owned by the pipeline

    // Touched only on the audio streaming thread.
    quint64 equalizerVersion = 0;
    EqualizerSettings equalizerSettings;
    bool audioSeen = false;

    template <typename Call>
    void post(Call call)
    {
        std::lock_guard guard(lock);
        if (player)
            QMetaObject::invokeMethod(player, std::move(call), Qt::QueuedConnection);
    }

    static GstBusSyncReply onBusMessage(GstBus* bus, GstMessage* message, gpointer data);
    static GstPadProbeReturn onAudioBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    void applyEqualizer();
};

struct GstStreamPlayer::Pipeline {
    GstElement* playbin = nullptr;

    ~Pipeline()
    {
        if (!playbin)
            return;
        // Stopping joins GStreamer's threads, so the bridge is unused once this returns.
        gst_element_set_state(playbin, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(playbin);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(playbin);
    }
};

GstBusSyncReply GstStreamPlayer::Bridge::onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* bridge = static_cast<Bridge*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        bridge->post([bridge] { bridge->player->handleAsyncDone(); });
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = QString::fromUtf8(error && error->message ? error->message : "");
        g_clear_error(&error);
        bridge->post([bridge, text] { bridge->player->handleError(text); });
        break;
    }
    case GST_MESSAGE_EOS:
        bridge->post([bridge] { bridge->player->handleEndOfStream(); });
        break;
    case GST_MESSAGE_TAG: {
        GstTagList* tags = nullptr;
        gst_message_parse_tag(message, &tags);
        gchar* title = nullptr;
        if (tags && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title && *title) {
            const QString text = QString::fromUtf8(title);
            bridge->post([bridge, text] { bridge->player->handleTitle(text); });
        }
        g_free(title);
        if (tags)
            gst_tag_list_unref(tags);
        break;
    }
    default:
        break;
    }
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstPadProbeReturn GstStreamPlayer::Bridge::onAudioBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* bridge = static_cast<Bridge*>(data);
    if (!std::exchange(bridge->audioSeen, true))
        bridge->post([bridge] { bridge->player->handleAudioFlowing(); });
    if (bridge->equalizer && bridge->equalizer->takeIfChanged(bridge->equalizerVersion, bridge->equalizerSettings))
        bridge->applyEqualizer();
    return GST_PAD_PROBE_OK;
}

void GstStreamPlayer::Bridge::applyEqualizer()
{
    for (int band = 0; band < EqualizerSettings::kBandCount; ++band) {
        GObject* child = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(equalizerElement), guint(band));
        if (!child)
            continue;
        const double frequency = equalizerSettings.frequenciesHz[size_t(band)];
        const double gain = equalizerSettings.gainsDb[size_t(band)];
        if (std::isfinite(frequency) && frequency > 0)
            g_object_set(child, "type", kEqualizerPeakType, "freq", frequency, "bandwidth", kBandwidthPerHz * frequency, nullptr);
        // The element's range is -24…12 dB.
        g_object_set(child, "gain", std::isfinite(gain) ? std::clamp(gain, -24.0, 12.0) : 0.0, nullptr);
        g_object_unref(child);
    }
}

GstStreamPlayer::GstStreamPlayer(Options options, QObject* parent)
    : StreamPlayer(parent)
    , m_options(options)
    , m_bridge(std::make_shared<Bridge>())
    , m_pipeline(std::make_unique<Pipeline>())
{
    ensureInitialised();
    m_bridge->player = this;
    m_bridge->equalizer = options.equalizer;

    GstElement* playbin = gst_element_factory_make("playbin3", nullptr);
    GError* error = nullptr;
    GstElement* filter = gst_parse_bin_from_description(
        "audioconvert ! equalizer-nbands name=eq num-bands=10 ! audioconvert", TRUE, &error);
    g_clear_error(&error);
    GstElement* sink = gst_element_factory_make(options.silentAudio ? "fakesink" : "autoaudiosink", nullptr);
    if (!playbin || !filter || !sink) {
        qWarning("GstStreamPlayer: a GStreamer element is missing; no stream will play");
        for (GstElement* part : {playbin, filter, sink}) {
            if (part)
                gst_object_unref(gst_object_ref_sink(part));
        }
        return;
    }
    gst_object_ref_sink(playbin);
    if (options.silentAudio)
        g_object_set(sink, "sync", TRUE, nullptr);

    m_bridge->equalizerElement = gst_bin_get_by_name(GST_BIN(filter), "eq");
    gst_object_unref(m_bridge->equalizerElement); // the bin keeps it alive
    GstPad* equalizerIn = gst_element_get_static_pad(m_bridge->equalizerElement, "sink");
    gst_pad_add_probe(equalizerIn, GST_PAD_PROBE_TYPE_BUFFER, &Bridge::onAudioBuffer, m_bridge.get(), nullptr);
    gst_object_unref(equalizerIn);

    g_object_set(playbin, "flags", kAudioOnlyFlags, "audio-filter", filter, "audio-sink", sink, nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    gst_bus_set_sync_handler(bus, &Bridge::onBusMessage, m_bridge.get(), nullptr);
    gst_object_unref(bus);
    m_pipeline->playbin = playbin;
}

GstStreamPlayer::~GstStreamPlayer()
{
    {
        std::lock_guard guard(m_bridge->lock);
        m_bridge->player = nullptr;
    }
    m_pipeline.reset();
}

QString GstStreamPlayer::silentFailureText()
{
    return QStringLiteral("The station didn't answer.");
}

void GstStreamPlayer::play(const QUrl& url)
{
    if (!m_pipeline->playbin) {
        handleError(QStringLiteral("GStreamer's stream player is missing."));
        return;
    }
    const QByteArray uri = url.toEncoded();
    g_object_set(m_pipeline->playbin, "uri", uri.constData(), "volume", m_volume, nullptr);
    gst_element_set_state(m_pipeline->playbin, GST_STATE_PLAYING);
}

void GstStreamPlayer::pause()
{
    if (m_pipeline->playbin && !m_failed)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_PAUSED);
}

void GstStreamPlayer::resume()
{
    if (!m_pipeline->playbin)
        return;
    if (m_failed || m_ended) {
        // A failed or finished pipeline only starts again from the beginning.
        gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL);
        m_failed = false;
        m_ended = false;
        m_ready = false;
    }
    gst_element_set_state(m_pipeline->playbin, GST_STATE_PLAYING);
}

void GstStreamPlayer::seekToLiveEdge()
{
    if (!m_pipeline->playbin || !m_ready)
        return;
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    gint64 start = -1;
    gint64 end = -1;
    if (gst_element_query(m_pipeline->playbin, query))
        gst_query_parse_seeking(query, nullptr, &seekable, &start, &end);
    gst_query_unref(query);
    if (seekable && end > 0)
        gst_element_seek_simple(m_pipeline->playbin, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, end);
}

void GstStreamPlayer::setVolume(double volume)
{
    m_volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
    if (m_pipeline->playbin)
        g_object_set(m_pipeline->playbin, "volume", m_volume, nullptr);
}

void GstStreamPlayer::handleAsyncDone()
{
    if (m_ready || m_failed)
        return;
    m_ready = true;
    emit ready();
}

void GstStreamPlayer::handleError(const QString& message)
{
    if (m_failed)
        return;
    m_failed = true;
    if (m_pipeline->playbin)
        gst_element_set_state(m_pipeline->playbin, GST_STATE_NULL);
    const bool saysNothing = message.trimmed().isEmpty() || message == QLatin1String("Internal data stream error.");
    emit failed(saysNothing ? silentFailureText() : message);
}

void GstStreamPlayer::handleEndOfStream()
{
    if (m_failed || m_ended)
        return;
    m_ended = true;
    emit ended();
}

void GstStreamPlayer::handleTitle(const QString& title)
{
    if (m_failed || title == m_title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void GstStreamPlayer::handleAudioFlowing()
{
    if (m_equalizerActive || m_failed)
        return;
    m_equalizerActive = true;
    emit equalizerActiveChanged(true);
}

} // namespace varnel::media
