/*
 * Combines Qt's maximised flag with the per-axis states read from the window's X11 property. Qt's
 * answer is taken first and returned as it stands whenever the X11 connection, the native window
 * or a usable reply is lacking. The property can add axes but never removes one. Atom ids are kept
 * in an unlocked static between calls, which is why the calls belong on one thread.
 */
#include "sharedui/OlvexWindowManagerState.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace olvex {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they need free() rather than
// delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// The atom of `name`, or none when the X server has never heard of it (then no window holds it).
xcb_atom_t knownAtom(xcb_connection_t* connection, const char* name, int length)
{
    // The 1 asks for an existing atom only, so the lookup creates nothing on the server. A failed
    // request yields a null reply, which is treated like an unknown name.
    const ReplyPointer<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(length), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The atoms of one X connection (Qt keeps one for the application's life).
struct StateAtoms {
    xcb_connection_t* connection = nullptr;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t horizontal = XCB_ATOM_NONE;
    xcb_atom_t vertical = XCB_ATOM_NONE;
};

const StateAtoms& stateAtoms(xcb_connection_t* connection)
{
    static StateAtoms atoms;
    // Atom ids hold for one X server, so a different connection has them looked up again.
    if (atoms.connection != connection) {
        static constexpr char kState[] = "_NET_WM_STATE";
        static constexpr char kHorizontal[] = "_NET_WM_STATE_MAXIMIZED_HORZ";
        static constexpr char kVertical[] = "_NET_WM_STATE_MAXIMIZED_VERT";
        // sizeof counts the terminating zero, which isn't part of the name: 14 bytes here, so a
        // length of 13.
        atoms.state = knownAtom(connection, kState, int(sizeof kState - 1));
        atoms.horizontal = knownAtom(connection, kHorizontal, int(sizeof kHorizontal - 1));
        atoms.vertical = knownAtom(connection, kVertical, int(sizeof kVertical - 1));
        atoms.connection = connection;
    }
    return atoms;
}

} // namespace

Qt::Orientations maximisedAxes(const QWidget& window)
{
    Qt::Orientations axes;
    if (window.windowState() & Qt::WindowMaximized)
        axes = Qt::Horizontal | Qt::Vertical;
    const QWindow* handle = window.windowHandle();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !handle || !handle->handle())
        return axes;
    xcb_connection_t* connection = x11->connection();
    const StateAtoms& atoms = stateAtoms(connection);
    if (atoms.state == XCB_ATOM_NONE)
        return axes;
    // A window manager sets a handful of states; 32 is far more than any sets at once.
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, xcb_window_t(handle->winId()), atoms.state, XCB_ATOM_ATOM, 0, 32),
        nullptr));
    // A window without the property answers with type none, which ends here too; the cast below
    // relies on 32-bit atoms.
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return axes;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: three states take 12 bytes, and 12 / 4 gives 3.
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        // An atom the server doesn't know is none as well, so without the first test an empty
        // entry would match it.
        if (states[i] != XCB_ATOM_NONE && states[i] == atoms.horizontal)
            axes |= Qt::Horizontal;
        if (states[i] != XCB_ATOM_NONE && states[i] == atoms.vertical)
            axes |= Qt::Vertical;
    }
    return axes;
}

} // namespace olvex
