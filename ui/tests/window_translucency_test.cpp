#include "ui/test/test_app.h"
#include "ui/window_translucency.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace vh::ui {
namespace {

TEST(WindowTranslucency, HeadlessWindowsAndTheOffscreenPlatformHaveNoAlphaSurface)
{
    test::TestApp t;
    auto h = t.open_scene([](Window&) -> AnyElement { return AnyElement(); }, { 100, 100 });
    EXPECT_FALSE(window_has_alpha_surface(*h.window(t.app())));
    EXPECT_FALSE(app_screen_composites());
    // No X server at that name: no compositing, no crash.
    EXPECT_FALSE(x_screen_composites(":987654"));
}

// Plays the compositing manager: owning _NET_WM_CM_S<screen> is how one announces itself. Needs a real X server
// (translucency_xvfb_test.sh runs it under Xvfb).
TEST(WindowTranslucency, AnXScreenCompositesWhileTheManagerSelectionIsOwned)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X server";
    EXPECT_FALSE(x_screen_composites(display));

    int screen_number = 0;
    xcb_connection_t* c = xcb_connect(display, &screen_number);
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i)
        xcb_screen_next(&it);
    xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::string name = "_NET_WM_CM_S" + std::to_string(screen_number);
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    xcb_flush(c);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // a round trip: the server has it

    EXPECT_TRUE(x_screen_composites(display));
    xcb_disconnect(c); // the selection goes with its owner
    EXPECT_FALSE(x_screen_composites(display));
}

} // namespace
} // namespace vh::ui
