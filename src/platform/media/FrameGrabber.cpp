/*
 * Decodes single pictures out of a video file with a paused GStreamer playbin whose video ends in
 * an appsink. open() builds that pipeline and waits for its first frame. frameAt() then chooses a
 * position, and seekAndPull() seeks there, waits until the pipeline has settled and takes the
 * prerolled sample, which imageOf() copies into a QImage. Nothing ever plays, so each picture
 * comes from a preroll. canDecodeVideo() uses the same path to test a file, and videoDecodes()
 * asks GStreamer's discoverer first.
 */
#include "platform/media/FrameGrabber.h"

#include "platform/media/LocalMediaInput.h"

#include <QElapsedTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <cmath>
#include <mutex>

namespace varnel::media {
namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// GStreamer counts in nanoseconds: 5000 ms become 5,000,000,000. Each wait gets the whole span
// again, so a frameAt() that seeks several times can take several of them.
constexpr GstClockTime kTimeout = GstClockTime(FrameGrabber::kTimeoutMs) * GST_MSECOND;
constexpr double kEndMarginSeconds = 0.1;
constexpr int kPlayFlagVideo = 1 << 0; // playbin: render video only, no audio, no subtitles

// Waits for the pipeline to settle after a state change or seek. False with *error on an
// error message or when the time runs out.
bool waitForAsyncDone(GstElement* pipeline, QString* error)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    bool settled = false;
    const GstClockTime deadline = gst_util_get_timestamp() + kTimeout;
    for (;;) {
        const GstClockTime now = gst_util_get_timestamp();
        if (now >= deadline) {
            if (error)
                *error = QStringLiteral("Timed out decoding the video.");
            break;
        }
        // Messages of other kinds are thrown away. The unsigned subtraction can't wrap, since
        // `now` was just found to be below the deadline. Without a message the loop goes back to
        // the deadline check, which reports the timeout.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, deadline - now, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!message)
            continue;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ERROR && error) {
            GError* failure = nullptr;
            gst_message_parse_error(message, &failure, nullptr);
            *error = QString::fromUtf8(failure ? failure->message : "Decoding failed.");
            g_clear_error(&failure);
        } else if (type == GST_MESSAGE_EOS && error) {
            *error = QStringLiteral("The file has no video frame.");
        }
        // An error or an end of stream ends the wait with false, also when the caller passed no
        // `error`.
        settled = type == GST_MESSAGE_ASYNC_DONE;
        gst_message_unref(message);
        break;
    }
    gst_object_unref(bus);
    return settled;
}

QImage imageOf(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    // Rows may be padded, so the stride is passed on instead of width * 4. Plane 0 holds whole
    // pixels because the caps set in open() allow only RGBA.
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto* pixels = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    // Copy out before the buffer goes back to GStreamer.
    QImage image = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    gst_video_frame_unmap(&frame);
    return image;
}

} // namespace

struct FrameGrabber::Pipeline {
    explicit Pipeline(const QString& path) : file(path) {}

    local_input::CheckedFile file; // read by the playbin through its descriptor
    GstElement* playbin = nullptr;
    GstElement* sink = nullptr; // owned by the playbin's video-sink bin

    // Runs before `file` is destroyed, so the playbin has stopped reading when the file closes.
    // GStreamer also wants an element in the NULL state before its last reference goes.
    ~Pipeline()
    {
        if (playbin) {
            gst_element_set_state(playbin, GST_STATE_NULL);
            gst_object_unref(playbin);
        }
    }
};

// Both are defined here because the unique_ptr can only delete a Pipeline where that type is
// complete.
FrameGrabber::FrameGrabber() = default;
FrameGrabber::~FrameGrabber() = default;

bool FrameGrabber::open(const QString& path, QString* error)
{
    ensureInitialised();
    // The earlier file goes first, so a failed open() leaves no pipeline and frameAt() returns a
    // null image. The new one stays in a local until it has prerolled; an early return destroys
    // it, which stops the playbin.
    m_pipeline.reset();
    auto pipeline = std::make_unique<Pipeline>(path);
    if (!pipeline->file.isReadable()) {
        if (error)
            *error = pipeline->file.refusal();
        return false;
    }
    pipeline->playbin = gst_element_factory_make("playbin", nullptr);
    if (!pipeline->playbin) {
        if (error)
            *error = QStringLiteral("GStreamer's playbin is missing.");
        return false;
    }
    gst_object_ref_sink(pipeline->playbin);
    local_input::confine(pipeline->playbin);

    GError* parseError = nullptr;
    // TRUE gives the bin a ghost pad for the open input of videoflip, which lets playbin link to
    // it as a sink. The caps make videoscale turn stretched pixels into square ones.
    GstElement* videoBin = gst_parse_bin_from_description(
        "videoflip video-direction=auto ! videoconvert ! videoscale ! "
        "video/x-raw,format=RGBA,pixel-aspect-ratio=1/1 ! appsink name=frames sync=false max-buffers=1 drop=true",
        TRUE, &parseError);
    if (!videoBin) {
        if (error)
            *error = QString::fromUtf8(parseError ? parseError->message : "Couldn't build the frame pipeline.");
        g_clear_error(&parseError);
        return false;
    }
    pipeline->sink = gst_bin_get_by_name(GST_BIN(videoBin), "frames");
    gst_object_unref(pipeline->sink); // the bin keeps it alive
    GstElement* audioSink = gst_element_factory_make("fakesink", nullptr);

    g_object_set(pipeline->playbin, "uri", pipeline->file.uri().constData(), "video-sink", videoBin, "audio-sink", audioSink, "flags",
                 kPlayFlagVideo, nullptr);

    // PAUSED makes the playbin decode until a first frame waits in the appsink. That goes on in
    // GStreamer's threads, so only waitForAsyncDone() tells whether it worked.
    if (gst_element_set_state(pipeline->playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = QStringLiteral("The file can't be opened.");
        return false;
    }
    if (!waitForAsyncDone(pipeline->playbin, error))
        return false;
    m_pipeline = std::move(pipeline);
    return true;
}

std::optional<double> FrameGrabber::durationSeconds() const
{
    if (!m_pipeline)
        return std::nullopt;
    gint64 duration = 0;
    if (!gst_element_query_duration(m_pipeline->playbin, GST_FORMAT_TIME, &duration) || duration <= 0)
        return std::nullopt;
    return double(duration) / double(GST_SECOND);
}

// The flush throws away what was decoded for the old position. `snap` chooses between decoding up
// to the exact time and stopping at a key frame on one side. The caller must have checked
// m_pipeline.
std::pair<QImage, std::optional<double>> FrameGrabber::seekAndPull(double target, Snap snap)
{
    const auto position = gint64(target * double(GST_SECOND));
    int flags = GST_SEEK_FLAG_FLUSH;
    switch (snap) {
    case Snap::Exact:
        flags |= GST_SEEK_FLAG_ACCURATE;
        break;
    case Snap::KeyBefore:
        flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE;
        break;
    case Snap::KeyAfter:
        flags |= GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER;
        break;
    }
    if (!gst_element_seek_simple(m_pipeline->playbin, GST_FORMAT_TIME, GstSeekFlags(flags), position))
        return {};
    if (!waitForAsyncDone(m_pipeline->playbin, nullptr))
        return {};
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(m_pipeline->sink), kTimeout);
    if (!sample)
        return {};
    std::optional<double> shownAt;
    const GstBuffer* buffer = gst_sample_get_buffer(sample);
    const GstSegment* segment = gst_sample_get_segment(sample);
    // A buffer's timestamp counts within its segment; the stream time is what compares with the
    // requested position. When there is none, the picture is returned without a time, and
    // frameAt() doesn't accept it as a key frame.
    if (buffer && segment && GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (streamTime != GST_CLOCK_TIME_NONE)
            shownAt = double(streamTime) / double(GST_SECOND);
    }
    QImage image = imageOf(sample);
    gst_sample_unref(sample);
    return {std::move(image), shownAt};
}

QImage FrameGrabber::frameAt(double seconds, const QSize& maxSize, double tolerance)
{
    if (!m_pipeline)
        return {};
    // A position at or past the end gives (about) the last frame, not nothing.
    double target = std::max(0.0, seconds);
    // In a 10 s video, 12 s and 9.95 s both become 9.9 s; in one shorter than 0.1 s the target
    // becomes 0. With an unknown duration the target stays as asked.
    if (const auto duration = durationSeconds(); duration && target > *duration - kEndMarginSeconds)
        target = std::max(0.0, *duration - kEndMarginSeconds);
    QImage image;
    if (tolerance > 0) {
        // A key frame decodes alone: take the nearer of the key frames around the time when it
        // lies within the tolerance, else decode up to the time. The nearest snap of some
        // demuxers only looks backwards, so both sides are asked for.
        auto [before, beforeAt] = seekAndPull(target, Snap::KeyBefore);
        const double beforeOff = beforeAt && !before.isNull() ? std::abs(*beforeAt - target) : INFINITY;
        double afterOff = INFINITY;
        QImage after;
        // A key frame right on the target can't be beaten, which saves the second seek. With key
        // frames at 4 s and 6 s, a target of 5.8 s is 1.8 s and 0.2 s away: a tolerance of 0.5
        // takes the one at 6 s, while 0.1 takes neither and leaves the image null for the exact
        // seek below.
        if (beforeOff > 0) {
            auto [afterImage, afterAt] = seekAndPull(target, Snap::KeyAfter);
            if (afterAt && !afterImage.isNull()) {
                afterOff = std::abs(*afterAt - target);
                after = std::move(afterImage);
            }
        }
        if (std::min(beforeOff, afterOff) <= tolerance)
            image = beforeOff <= afterOff ? std::move(before) : std::move(after);
    }
    if (image.isNull())
        image = seekAndPull(target, Snap::Exact).first;
    if (image.isNull() || maxSize.isEmpty())
        return image;
    // scaled() would also enlarge, so a picture that already fits is returned untouched.
    if (image.width() <= maxSize.width() && image.height() <= maxSize.height())
        return image;
    return image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

bool canDecodeVideo(const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    FrameGrabber grabber;
    if (!grabber.open(path))
        return false;
    // Opening prerolls the first frame; take it without seeking, within what is left.
    const qint64 leftMs = std::max<qint64>(0, FrameGrabber::kTimeoutMs - clock.elapsed());
    // If opening took 3200 ms of 5000, this wait gets the other 1800.
    GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(grabber.m_pipeline->sink), leftMs * GST_MSECOND);
    if (!sample)
        return false;
    const bool decoded = !imageOf(sample).isNull();
    gst_sample_unref(sample);
    return decoded;
}

std::optional<bool> videoDecodes(const QString& path)
{
    const local_input::CheckedFile file(path);
    if (!file.isReadable())
        return std::nullopt;
    ensureInitialised();
    GstDiscoverer* discoverer = local_input::confinedDiscoverer(kTimeout);
    if (!discoverer)
        return std::nullopt;
    GError* error = nullptr;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, file.uri().constData(), &error);
    g_clear_error(&error);
    // Stays empty after a timeout or an error, and for a file without video.
    std::optional<bool> answer;
    if (info) {
        const GstDiscovererResult result = gst_discoverer_info_get_result(info);
        GList* videoStreams = gst_discoverer_info_get_video_streams(info);
        // A video stream without a decoder shows up as missing plug-ins: it doesn't decode.
        if (result == GST_DISCOVERER_MISSING_PLUGINS)
            answer = false;
        else if (result == GST_DISCOVERER_OK && videoStreams)
            answer = true;
        gst_discoverer_stream_info_list_free(videoStreams);
        gst_discoverer_info_unref(info);
    }
    g_object_unref(discoverer);
    // Finding a decoder isn't proof, so a yes is tested by decoding a frame. An empty optional
    // doesn't equal true, so nullopt is returned as it is, like false.
    if (answer == true)
        return canDecodeVideo(path);
    return answer;
}

} // namespace varnel::media
