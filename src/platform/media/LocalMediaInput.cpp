#include "platform/media/LocalMediaInput.h"

#include "platform/RegularFile.h"

#include <QFileInfo>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <cstring>

namespace varnel::media::local_input {
namespace {

// decodebin's GstAutoplugSelectResult, which it doesn't install in a public header.
constexpr int kAutoplugTry = 0;
constexpr int kAutoplugSkip = 2;

constexpr const char* kRefusedKey = "varnel-list-refused";
constexpr const char* kConfinedKey = "varnel-confined";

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

// The discoverer names its source before it plugs anything: the source's parent is the
// uridecodebin that will decode it (kept from one run to the next).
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

QString refusal(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The file doesn't exist.");
    if (!info.isFile())
        return QStringLiteral("The file isn't a regular file (it is a FIFO, a device or a socket), so it isn't read.");
    return QStringLiteral("The file can't be opened.");
}

QByteArray uri(const RegularFile& file)
{
    return QUrl::fromLocalFile(file.procPath()).toEncoded();
}

void confine(GstElement* element)
{
    if (g_object_get_data(G_OBJECT(element), kConfinedKey))
        return;
    g_object_set_data(G_OBJECT(element), kConfinedKey, GINT_TO_POINTER(1));
    hookIfAutoplugging(element);
    if (GST_IS_BIN(element))
        g_signal_connect(element, "deep-element-added", G_CALLBACK(onDeepElementAdded), nullptr);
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
