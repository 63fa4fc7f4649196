/*
 * Asks the platform for a dark window frame: through the application's appearance on macOS,
 * through a window property on X11. Elsewhere useDarkTitleBar returns false and changes nothing.
 */
#include "appearance.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef Q_OS_MACOS
#include "MacAppearance.h"
#elif defined(VERDANIX_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#endif

namespace verdanix::host {

namespace {
#if !defined(Q_OS_MACOS) && defined(VERDANIX_HAVE_XCB)
// Waits for the server's reply, which the caller owns and must free. A failed request gives
// XCB_ATOM_NONE; the 0 lets the server create a name it does not know yet.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}
#endif
} // namespace

bool useDarkTitleBar(QWidget& window)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(window);
    useDarkAppAppearance();
    return true;
#elif defined(VERDANIX_HAVE_XCB)
    // Null when Qt runs on another platform plugin, such as Wayland.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // GTK-themed window managers (Mutter, Xfwm, …) pick the frame's variant from this property.
    const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return false;
    const char dark[] = "dark";
    // Format 8 counts bytes, so "dark" is sent as 4 without its terminator. winId() creates the
    // native window if needed.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), variant,
        utf8, 8, uint32_t(std::strlen(dark)), dark);
    // xcb buffers requests, so the change is pushed out now. True means it was sent, not that a
    // window manager honoured it.
    xcb_flush(connection);
    return true;
#else
    Q_UNUSED(window);
    return false;
#endif
}

} // namespace verdanix::host
