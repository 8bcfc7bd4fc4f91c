#include "platform/audio/GstAudioFile.h"

#include "platform/media/LocalMediaInput.h"

#include <QFileInfo>

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace varnel::audio {

namespace {

constexpr GstClockTime kOpenTimeout = 10 * GST_SECOND;
constexpr GstClockTime kPullTimeout = 5 * GST_SECOND;
constexpr std::int64_t kSeekPrerollFrames = 4096;

// Loads every feature in `features` that accepts `caps` on its sink (all of them without caps).
void loadFeatures(GList* features, const char* caps)
{
    GstCaps* accepted = caps ? gst_caps_from_string(caps) : nullptr;
    GList* chosen = accepted ? gst_element_factory_list_filter(features, accepted, GST_PAD_SINK, FALSE) : g_list_copy(features);
    for (GList* item = chosen; item; item = item->next) {
        if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(item->data)))
            gst_object_unref(loaded);
    }
    if (accepted) {
        gst_plugin_feature_list_free(chosen);
        gst_caps_unref(accepted);
    } else {
        g_list_free(chosen);
    }
}

// GStreamer's set-up and the plugins an m4a, m4b or aac file needs: the type finders, the MP4
// demuxer, AAC parsers and decoders, and the pipeline's own elements. Done on first use, this
// costs the calling thread several hundred milliseconds; warmUp() does it ahead of time.
void ensureGstInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        GList* typeFinders = gst_type_find_factory_get_list();
        loadFeatures(typeFinders, nullptr);
        gst_plugin_feature_list_free(typeFinders);
        GList* decodable = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODABLE, GST_RANK_MARGINAL);
        loadFeatures(decodable, "audio/mpeg, mpegversion=(int)4");
        loadFeatures(decodable, "video/quicktime; audio/x-m4a");
        gst_plugin_feature_list_free(decodable);
        for (const char* name : {"filesrc", "decodebin", "audioconvert", "appsink"}) {
            if (GstElement* element = gst_element_factory_make(name, nullptr))
                gst_object_unref(element);
        }
    });
}

// Links decodebin's audio pad to the converter; other streams (cover art) are left unlinked.
void onPadAdded(GstElement*, GstPad* pad, gpointer converter)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const bool isAudio = caps && gst_caps_get_size(caps) > 0
        && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps)
        gst_caps_unref(caps);
    if (!isAudio)
        return;
    GstPad* sinkPad = gst_element_get_static_pad(static_cast<GstElement*>(converter), "sink");
    if (!gst_pad_is_linked(sinkPad))
        gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return text;
}

// Nothing once the pipeline has prerolled; else why not: the error's text, or an empty text
// when kOpenTimeout passed without an answer. An error ends the wait at once, where a state
// query would wait out the whole time.
std::optional<QString> prerollFailure(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, kOpenTimeout, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (!message)
        return QString();
    std::optional<QString> failure;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        failure = errorText(message);
    gst_message_unref(message);
    return failure;
}

QString busErrorText(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return {};
    const QString text = errorText(message);
    gst_message_unref(message);
    return text;
}

} // namespace

struct GstAudioFile::Pipeline {
    Pipeline(const QString& path, RegularFile opened) : file(path, std::move(opened)) {}

    media::local_input::CheckedFile file; // read by filesrc through its descriptor
    GstElement* pipeline = nullptr;
    GstAppSink* sink = nullptr;
    GstSample* sample = nullptr;     // the buffer being read
    GstMapInfo map{};
    std::int64_t sampleFrames = 0;   // frames in the mapped buffer
    std::int64_t sampleOffset = 0;   // next frame to take from it
    std::int64_t position = 0;       // file frame of the next frame read returns
    std::int64_t originFrames = 0;   // buffer time of frame 0 (decoders shift by their priming)
    bool ended = false;

    ~Pipeline()
    {
        releaseSample();
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
    void releaseSample()
    {
        if (sample) {
            gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
            gst_sample_unref(sample);
            sample = nullptr;
        }
        sampleFrames = sampleOffset = 0;
    }
};

std::unique_ptr<AudioFile> GstAudioFile::open(const QString& path, AudioError* error)
{
    return open(path, RegularFile(path), error);
}

std::unique_ptr<AudioFile> GstAudioFile::open(const QString& path, RegularFile file, AudioError* error)
{
    ensureGstInitialised();
    const QString name = QFileInfo(path).fileName();
    auto failure = [&](const QString& detail) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened because it isn’t in the correct format%2.")
                            .arg(name, detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail)));
        return nullptr;
    };

    // Read through the descriptor it was checked on, never by name: a FIFO or a device in its
    // place is refused without waiting, and so is a movie whose sound is in other files.
    auto state = std::make_unique<Pipeline>(path, std::move(file));
    if (!state->file.isReadable()) {
        setError(error, QStringLiteral("The file “%1” couldn’t be opened. %2").arg(name, state->file.refusal()));
        return nullptr;
    }
    state->pipeline = gst_pipeline_new("audio-file");
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    GstElement* converter = gst_element_factory_make("audioconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!state->pipeline || !source || !decoder || !converter || !sink)
        return failure(QStringLiteral("GStreamer elements are missing"));
    media::local_input::confine(decoder);
    gst_bin_add_many(GST_BIN(state->pipeline), source, decoder, converter, sink, nullptr);
    g_object_set(source, "location", QFile::encodeName(state->file.location()).constData(), nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING, "interleaved", nullptr);
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 8u, "drop", FALSE, nullptr);
    gst_caps_unref(caps);
    if (!gst_element_link(source, decoder) || !gst_element_link(converter, sink))
        return failure(QStringLiteral("the decoder could not be built"));
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), converter);
    state->sink = GST_APP_SINK(sink);

    if (gst_element_set_state(state->pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return failure(busErrorText(state->pipeline));
    if (const std::optional<QString> why = prerollFailure(state->pipeline))
        return failure(*why);

    GstSample* preroll = gst_app_sink_try_pull_preroll(state->sink, kPullTimeout);
    if (!preroll)
        return failure(QStringLiteral("no audio stream"));
    GstAudioInfo info;
    const bool parsed = gst_audio_info_from_caps(&info, gst_sample_get_caps(preroll));
    GstBuffer* first = gst_sample_get_buffer(preroll);
    if (parsed && first && GST_BUFFER_PTS_IS_VALID(first))
        state->originFrames = static_cast<std::int64_t>(gst_util_uint64_scale_round(GST_BUFFER_PTS(first), GST_AUDIO_INFO_RATE(&info), GST_SECOND));
    gst_sample_unref(preroll);
    if (!parsed || GST_AUDIO_INFO_RATE(&info) < 1 || GST_AUDIO_INFO_CHANNELS(&info) < 1)
        return failure(QStringLiteral("no audio stream"));
    const AudioFormat format{static_cast<double>(GST_AUDIO_INFO_RATE(&info)), GST_AUDIO_INFO_CHANNELS(&info)};

    if (gst_element_set_state(state->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return failure(busErrorText(state->pipeline));
    const guint64 rate = static_cast<guint64>(GST_AUDIO_INFO_RATE(&info));
    std::int64_t lengthFrames = -1;
    gint64 durationNs = 0;
    if (gst_element_query_duration(state->pipeline, GST_FORMAT_TIME, &durationNs) && durationNs >= 0) {
        lengthFrames = static_cast<std::int64_t>(gst_util_uint64_scale_round(static_cast<guint64>(durationNs), rate, GST_SECOND));
    } else {
        // A raw ADTS stream has no header with its length: the parser estimates one once it has
        // seen some frames, and a short stream is simply counted to its end. Then back to 0.
        std::int64_t counted = 0;
        while (lengthFrames < 0) {
            GstSample* sample = gst_app_sink_try_pull_sample(state->sink, kPullTimeout);
            if (!sample) {
                lengthFrames = counted;
                break;
            }
            counted += static_cast<std::int64_t>(gst_buffer_get_size(gst_sample_get_buffer(sample)) / (sizeof(float) * static_cast<std::size_t>(format.channelCount)));
            gst_sample_unref(sample);
            if (gst_element_query_duration(state->pipeline, GST_FORMAT_TIME, &durationNs) && durationNs >= 0)
                lengthFrames = static_cast<std::int64_t>(gst_util_uint64_scale_round(static_cast<guint64>(durationNs), rate, GST_SECOND));
        }
        const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
        if (!gst_element_seek_simple(state->pipeline, GST_FORMAT_TIME, flags, 0))
            return failure(QStringLiteral("it can’t be read from the start"));
    }
    if (lengthFrames <= 0 && !busErrorText(state->pipeline).isEmpty())
        return failure(QStringLiteral("it can’t be decoded"));
    return std::unique_ptr<AudioFile>(new GstAudioFile(path, format, lengthFrames, std::move(state)));
}

void GstAudioFile::warmUp()
{
    ensureGstInitialised();
}

GstAudioFile::GstAudioFile(QString path, AudioFormat format, std::int64_t lengthFrames, std::unique_ptr<Pipeline> pipeline)
    : AudioFile(std::move(path), format, lengthFrames), m_pipeline(std::move(pipeline))
{
}

GstAudioFile::~GstAudioFile() = default;

bool GstAudioFile::seekToFrame(std::int64_t frame)
{
    Pipeline& state = *m_pipeline;
    frame = std::clamp<std::int64_t>(frame, 0, lengthFrames());
    state.releaseSample();
    const auto rate = static_cast<guint64>(processingFormat().sampleRate);
    // Lossy decoders need the frames before the target to rebuild it (AAC overlaps its
    // blocks), so decoding starts a little earlier and the reader skips to the frame.
    const std::int64_t decodeFrom = std::max<std::int64_t>(0, frame - kSeekPrerollFrames);
    const GstClockTime target = gst_util_uint64_scale(static_cast<guint64>(decodeFrom), GST_SECOND, rate);
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(state.pipeline, GST_FORMAT_TIME, flags, static_cast<gint64>(target)))
        return false;
    state.position = frame;
    state.ended = false;
    return true;
}

std::int64_t GstAudioFile::readFrames(float* interleaved, std::int64_t frames)
{
    Pipeline& state = *m_pipeline;
    const int channels = processingFormat().channelCount;
    const auto rate = static_cast<guint64>(processingFormat().sampleRate);
    frames = std::min(frames, lengthFrames() - state.position);
    std::int64_t done = 0;
    while (done < frames && !state.ended) {
        if (state.sampleOffset >= state.sampleFrames) {
            state.releaseSample();
            GstSample* sample = gst_app_sink_try_pull_sample(state.sink, kPullTimeout);
            if (!sample) {
                state.ended = true;
                break;
            }
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            if (!buffer || !gst_buffer_map(buffer, &state.map, GST_MAP_READ)) {
                gst_sample_unref(sample);
                continue;
            }
            state.sample = sample;
            state.sampleFrames = static_cast<std::int64_t>(state.map.size / (sizeof(float) * static_cast<std::size_t>(channels)));
            // The buffer's time says which frame it starts at; frames before the read position
            // (what an accurate seek still delivers) are skipped.
            if (GST_BUFFER_PTS_IS_VALID(buffer)) {
                const auto first = static_cast<std::int64_t>(gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), rate, GST_SECOND)) - state.originFrames;
                if (first < state.position)
                    state.sampleOffset = std::min(state.sampleFrames, state.position - first);
            }
            continue;
        }
        const std::int64_t run = std::min(frames - done, state.sampleFrames - state.sampleOffset);
        const auto* from = reinterpret_cast<const float*>(state.map.data) + state.sampleOffset * channels;
        std::memcpy(interleaved + done * channels, from, static_cast<std::size_t>(run * channels) * sizeof(float));
        state.sampleOffset += run;
        done += run;
        state.position += run;
    }
    return done;
}

} // namespace varnel::audio
