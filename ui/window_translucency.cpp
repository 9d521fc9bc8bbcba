/*
 * Finds out whether transparent pixels can show, by asking the X server over xcb for a compositing
 * manager and by reading the alpha state of a window's own surface. The application-wide query
 * first makes sure Qt runs on X11, then hands $DISPLAY to the general probe. That probe opens a
 * connection of its own and closes it before returning.
 */
#include "ui/window_translucency.h"

#include "ui/private/window_state.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace vh::ui {
namespace {

bool composites_on(xcb_connection_t* connection, int screen)
{
    std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 1 is only_if_exists: a name that no client has interned yields XCB_ATOM_NONE instead of
    // a new atom, and counts as unowned.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t* owner
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
    }
    free(atom);
    return owned;
}

} // namespace

bool x_screen_composites(const char* display_name)
{
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display_name, &screen);
    // xcb_connect returns an object even on failure, so the error check must come before any
    // request, and the disconnect runs either way.
    bool result = !xcb_connection_has_error(connection) && composites_on(connection, screen);
    xcb_disconnect(connection);
    return result;
}

bool app_screen_composites()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    // The default screen of the application's own connection.
    return x_screen_composites(qgetenv("DISPLAY").constData());
}

bool window_has_alpha_surface(Window& window)
{
    detail::WindowState& state = window.state();
    return state.platform && state.platform->has_alpha_surface();
}

} // namespace vh::ui
