#include "platform/media/LocalMediaInput.h"

#include "platform/media/MovieReferences.h"

#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstring>
#include <optional>

namespace varnel::media::local_input {
namespace {

// decodebin's GstAutoplugSelectResult, which it doesn't install in a public header.
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

constexpr const char* kRefusedKey = "varnel-list-refused";
constexpr const char* kConfinedKey = "varnel-confined";

// The plain reason RegularFile refused `path`: missing, not a regular file, or unreadable.
QString openRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The file doesn't exist.");
    if (!info.isFile())
        return QStringLiteral("The file isn't a regular file (it is a FIFO, a device or a socket), so it isn't read.");
    return QStringLiteral("The file can't be opened.");
}

// Adaptive demuxers fetch what a list names (files, addresses); network elements reach out on
// their own. Every other decodable element reads only the stream it is handed.
bool readsBeyondItsStream(GstElementFactory* factory)
{
    const char* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (!klass)
        return false;
    for (const char* word : {"Adaptive", "Network", "Source"}) {
        if (std::strstr(klass, word))
            return true;
    }
    return false;
}

// Streaming threads; the bin's first refusal posts the error.
int onAutoplugSelect(GstElement* bin, GstPad*, GstCaps*, GstElementFactory* factory, gpointer)
{
    if (!readsBeyondItsStream(factory))
        return kAutoplugTry;
    if (!g_object_get_data(G_OBJECT(bin), kRefusedKey)) {
        g_object_set_data(G_OBJECT(bin), kRefusedKey, GINT_TO_POINTER(1));
        GST_ELEMENT_ERROR(bin, STREAM, WRONG_TYPE, ("%s", kListRefused), ("refused %s", GST_OBJECT_NAME(factory)));
    }
    return kAutoplugSkip;
}

void hookIfAutoplugging(GstElement* element)
{
    if (g_signal_lookup("autoplug-select", G_OBJECT_TYPE(element)) != 0)
        g_signal_connect(element, "autoplug-select", G_CALLBACK(onAutoplugSelect), nullptr);
}

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    hookIfAutoplugging(element);
}

// A demuxer that finds the file is a reference to another location (qtdemux, for a QuickTime
// reference movie) posts a "redirect" message, then an error whose details carry the
// "redirect-location"; playbin answers that error by loading the location itself.
bool isRedirect(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT)
        return gst_message_has_name(message, "redirect");
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return false;
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(message, &details);
    return details && gst_structure_has_field(details, "redirect-location");
}

// Streaming threads: every message of the bin's children, before the bin handles it. In place
// of what GstBin installs on its child bus, which hands each message to the bin's
// handle_message; this does the same, but a redirect (the message, and the error) becomes a
// plain error that names no location. It comes from the bin itself: decodebin holds back the
// errors of an element it is still plugging, and the demuxer's own error may never arrive.
GstBusSyncReply onChildMessage(GstBus*, GstMessage* message, gpointer data)
{
    GstBin* bin = GST_BIN(data);
    if (isRedirect(message)) {
        GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, kReferenceRefused);
        gchar* debug = g_strdup_printf("refused a redirect from %s", GST_MESSAGE_SRC_NAME(message));
        GstMessage* plain = gst_message_new_error(GST_OBJECT(bin), error, debug);
        g_free(debug);
        g_error_free(error);
        gst_message_unref(message);
        message = plain;
    }
    if (GstBinClass* binClass = GST_BIN_GET_CLASS(bin); binClass->handle_message)
        binClass->handle_message(bin, message);
    else
        gst_message_unref(message);
    return GST_BUS_DROP;
}

// Only before any child of the bin runs: none posts then, so no message slips by while the
// handler is replaced (a bus takes a new one only once the old is cleared).
void refuseRedirects(GstBin* bin)
{
    gst_bus_set_sync_handler(bin->child_bus, nullptr, nullptr, nullptr);
    gst_bus_set_sync_handler(bin->child_bus, onChildMessage, bin, nullptr);
}

// The discoverer names its source before it plugs anything: the source's parent is the
// uridecodebin that will decode it (kept from one run to the next). Its first source is its
// first child, not yet started: nothing posts on its child bus yet.
void onDiscovererSourceSetup(GstDiscoverer*, GstElement* source, gpointer)
{
    GstObject* parent = gst_object_get_parent(GST_OBJECT(source));
    if (!parent)
        return;
    if (GST_IS_ELEMENT(parent))
        confine(GST_ELEMENT(parent));
    gst_object_unref(parent);
}

} // namespace

CheckedFile::CheckedFile(const QString& path) : CheckedFile(path, RegularFile(path)) {}

CheckedFile::CheckedFile(const QString& path, RegularFile opened) : m_file(std::move(opened))
{
    if (!m_file.isOpen())
        m_refusal = openRefusal(path);
    else if (movie_references::openedPointsOutside(m_file.descriptor()))
        m_refusal = QString::fromUtf8(kReferenceRefused);
}

QByteArray CheckedFile::uri() const
{
    return QUrl::fromLocalFile(location()).toEncoded();
}

QString CheckedFile::location() const
{
    return m_file.procPath();
}

void confine(GstElement* element)
{
    if (g_object_get_data(G_OBJECT(element), kConfinedKey))
        return;
    g_object_set_data(G_OBJECT(element), kConfinedKey, GINT_TO_POINTER(1));
    hookIfAutoplugging(element);
    if (GST_IS_BIN(element)) {
        refuseRedirects(GST_BIN(element));
        g_signal_connect(element, "deep-element-added", G_CALLBACK(onDeepElementAdded), nullptr);
    }
}

GstDiscoverer* confinedDiscoverer(quint64 timeoutNs)
{
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeoutNs), &error);
    g_clear_error(&error);
    if (discoverer)
        g_signal_connect(discoverer, "source-setup", G_CALLBACK(onDiscovererSourceSetup), nullptr);
    return discoverer;
}

} // namespace varnel::media::local_input
