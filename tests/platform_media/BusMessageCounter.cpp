/*
 * Counts GStreamer messages through two tracer hooks that feed one process-wide Watch.
 * Constructing a BusMessageCounter installs the hooks if needed, clears the counts and starts
 * counting; destroying it stops. Hooks and readers take the same lock.
 */
#include "BusMessageCounter.h"

#include <gst/gst.h>

#include <mutex>
#include <unordered_set>

namespace varnel::test {
namespace {

struct Watch {
    std::mutex lock;
    bool counting = false;
    std::size_t made = 0;
    // Addresses serve only as identities: no reference is taken, so being counted doesn't keep a
    // message alive.
    std::unordered_set<const GstMiniObject*> alive;
};

Watch& watch()
{
    static Watch shared;
    return shared;
}

bool isMessage(const GstMiniObject* object)
{
    return GST_MINI_OBJECT_TYPE(object) == GST_TYPE_MESSAGE;
}

void onCreated(GObject*, GstClockTime, GstMiniObject* object)
{
    // The hooks fire for other mini objects too, such as buffers; these leave before taking the
    // lock.
    if (!isMessage(object))
        return;
    std::lock_guard guard(watch().lock);
    if (!watch().counting)
        return;
    // This total never drops when a message is freed: three made and one freed gives made 3, alive
    // 2.
    ++watch().made;
    watch().alive.insert(object);
}

void onDestroyed(GObject*, GstClockTime, GstMiniObject* object)
{
    if (!isMessage(object))
        return;
    std::lock_guard guard(watch().lock);
    // A message made before counting began isn't in the set, so erasing it changes nothing.
    watch().alive.erase(object);
}

// GStreamer keeps a tracer's hooks for the rest of the process, so the tracer is made once
// and the watch is switched on and off around it.
void installHooksOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Needed before the tracer type is used; does nothing if GStreamer is already initialised.
        gst_init(nullptr, nullptr);
        // GstTracer is abstract; a plain subclass is enough to hold hooks.
        const GType type = g_type_register_static_simple(GST_TYPE_TRACER, "VarnelBusMessageCounter",
                                                         sizeof(GstTracerClass), nullptr, sizeof(GstTracer),
                                                         nullptr, GTypeFlags(0));
        auto* tracer = static_cast<GstTracer*>(g_object_new(type, nullptr));
        // The cast drops the signature, so the handler's parameters must match what this hook
        // passes.
        gst_tracing_register_hook(tracer, "mini-object-created", reinterpret_cast<GCallback>(&onCreated));
        gst_tracing_register_hook(tracer, "mini-object-destroyed", reinterpret_cast<GCallback>(&onDestroyed));
    });
}

} // namespace

BusMessageCounter::BusMessageCounter()
{
    installHooksOnce();
    std::lock_guard guard(watch().lock);
    watch().counting = true;
    watch().made = 0;
    watch().alive.clear();
}

BusMessageCounter::~BusMessageCounter()
{
    std::lock_guard guard(watch().lock);
    // The hooks still fire after this, but onCreated then records nothing.
    watch().counting = false;
    watch().alive.clear();
}

std::size_t BusMessageCounter::made() const
{
    std::lock_guard guard(watch().lock);
    return watch().made;
}

std::size_t BusMessageCounter::alive() const
{
    std::lock_guard guard(watch().lock);
    return watch().alive.size();
}

} // namespace varnel::test
