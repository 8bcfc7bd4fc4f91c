#include "platform/media/MediaFacts.h"

#include "platform/UnjoinedPool.h"
#include "platform/media/LocalMediaInput.h"

#include <QPromise>
#include <QThreadPool>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cmath>
#include <mutex>

namespace varnel::media {
namespace {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// "rotate-90", "flip-rotate-270" and the like: a quarter turn shows the picture on its side.
bool turnsQuarter(const GstTagList* tags)
{
    gchar* orientation = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation))
        return false;
    const QByteArray text(orientation);
    g_free(orientation);
    return text.endsWith("rotate-90") || text.endsWith("rotate-270");
}

QSizeF shownSize(GstDiscovererVideoInfo* video)
{
    const double width = gst_discoverer_video_info_get_width(video);
    const double height = gst_discoverer_video_info_get_height(video);
    const guint parNum = gst_discoverer_video_info_get_par_num(video);
    const guint parDenom = gst_discoverer_video_info_get_par_denom(video);
    const double aspect = parNum > 0 && parDenom > 0 ? double(parNum) / double(parDenom) : 1.0;
    QSizeF size(width * aspect, height);
    if (turnsQuarter(gst_discoverer_stream_info_get_tags(GST_DISCOVERER_STREAM_INFO(video))))
        size.transpose();
    return size.width() > 0 && size.height() > 0 ? size : QSizeF();
}

// Nothing waits for these workers at quit: a read under way is abandoned with the process.
unjoined_pool::Pool& workers()
{
    static unjoined_pool::Pool* pool = unjoined_pool::make(QStringLiteral("media-facts"), 2);
    return *pool;
}

} // namespace

MediaFacts MediaFacts::discover(const QString& path)
{
    // Only a regular file, read through the descriptor it was checked on: the discoverer
    // would wait on a FIFO for ever and read a device without end. A list is not followed,
    // and a movie whose media are elsewhere is not read.
    const local_input::CheckedFile file(path);
    if (!file.isReadable())
        return {};
    ensureInitialised();
    GstDiscoverer* discoverer = local_input::confinedDiscoverer(GstClockTime(kTimeoutMs) * GST_MSECOND);
    if (!discoverer)
        return {};
    GError* error = nullptr;
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, file.uri().constData(), &error);
    g_clear_error(&error);
    MediaFacts facts;
    // A timeout, a missing plug-in or an unreadable file: nothing of it is trusted.
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        const GstClockTime duration = gst_discoverer_info_get_duration(info);
        if (GST_CLOCK_TIME_IS_VALID(duration))
            facts.durationSeconds = double(duration) / double(GST_SECOND);
        GList* videoStreams = gst_discoverer_info_get_video_streams(info);
        if (videoStreams)
            facts.pictureSize = shownSize(GST_DISCOVERER_VIDEO_INFO(videoStreams->data));
        gst_discoverer_stream_info_list_free(videoStreams);
    }
    if (info)
        gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    if (!std::isfinite(facts.durationSeconds) || facts.durationSeconds < 0)
        facts.durationSeconds = 0;
    return facts;
}

QFuture<MediaFacts> MediaFacts::discoverLater(const QString& path)
{
    auto promise = std::make_shared<QPromise<MediaFacts>>();
    QFuture<MediaFacts> future = promise->future();
    promise->start();
    workers().start([promise, path] {
        promise->addResult(discover(path));
        promise->finish();
    });
    return future;
}

} // namespace varnel::media
