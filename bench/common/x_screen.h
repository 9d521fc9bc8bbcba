// What the benchmarks that watch other programs on an X server share: the connection, the top-level windows and
// their place on the screen, pixels of a screen area, and key and pointer events sent through the XTEST extension
// (as a keyboard would send them). Header-only: each benchmark builds it once.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vh::bench {

struct XArea {
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    int border { 0 }; // a window's border, between its outer corner (x, y) and its inside
};

class XScreen {
public:
    // Nothing without an X server (or without XTEST, which every Xvfb has).
    static std::optional<XScreen> connect()
    {
        int number = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &number);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return std::nullopt;
        }
        XScreen s(c);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < number; ++i)
            xcb_screen_next(&it);
        s.m_root = it.data->root;
        s.m_width = it.data->width_in_pixels;
        s.m_height = it.data->height_in_pixels;
        const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xtest_extension());
        if (!xtest || !xtest->present)
            return std::nullopt;
        s.load_keymap();
        return s;
    }

    XScreen(XScreen&& o) noexcept : m_c(o.m_c), m_root(o.m_root), m_width(o.m_width), m_height(o.m_height),
                                    m_min_keycode(o.m_min_keycode), m_per_code(o.m_per_code), m_keysyms(std::move(o.m_keysyms))
    {
        o.m_c = nullptr;
    }
    XScreen& operator=(XScreen&&) = delete;
    ~XScreen()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    // The mapped children of the root window (the top-level windows, as there is no window manager).
    std::set<xcb_window_t> mapped_windows() const
    {
        std::set<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                out.insert(children[i]);
            std::free(a);
        }
        std::free(tree);
        return out;
    }

    // The window's area on the screen: its outer corner and its inside's size.
    std::optional<XArea> area(xcb_window_t window) const
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!g)
            return std::nullopt;
        XArea a { g->x, g->y, g->width, g->height, g->border_width };
        std::free(g);
        return a;
    }

    // A new top-level window of at least `min_width` × `min_height` that was not in `before`, waited for up to
    // `timeout` (looked for once when it is zero).
    std::optional<xcb_window_t> wait_for_new_window(const std::set<xcb_window_t>& before, int min_width, int min_height,
                                                    std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (xcb_window_t w : mapped_windows()) {
                if (before.count(w))
                    continue;
                auto a = area(w);
                if (a && a->width >= min_width && a->height >= min_height)
                    return w;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Asks the window for a new size (a program that opens at its own size is brought to the others').
    void resize(xcb_window_t window, int width, int height)
    {
        const uint32_t values[] { uint32_t(width), uint32_t(height) };
        xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(m_c);
    }

    // The pixels (BGRX, 4 bytes each) of an area of the screen; empty when the server refused.
    std::vector<uint8_t> pixels(const XArea& a) const
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(a.x), int16_t(a.y), uint16_t(a.width),
                          uint16_t(a.height), ~0u),
            nullptr);
        if (!reply)
            return {};
        const uint8_t* data = xcb_get_image_data(reply);
        std::vector<uint8_t> out(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return out;
    }

    // The pointer to a point of the screen (with no window manager, keyboard focus follows it), and the focus to
    // `window`.
    void point_at(int x, int y, xcb_window_t window)
    {
        fake_input(XCB_MOTION_NOTIFY, 0, int16_t(x), int16_t(y));
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }

    // Presses and releases the key that types the ASCII letter or digit `c`; false when the keymap has none.
    bool tap(char c)
    {
        auto code = keycode(uint32_t(uint8_t(c)));
        if (!code)
            return false;
        fake_input(XCB_KEY_PRESS, *code, 0, 0);
        fake_input(XCB_KEY_RELEASE, *code, 0, 0);
        xcb_flush(m_c);
        return true;
    }

    // Return, BackSpace and the like, by keysym.
    bool tap_keysym(uint32_t keysym, bool control = false)
    {
        auto code = keycode(keysym);
        auto ctrl = keycode(0xffe3); // Control_L
        if (!code || (control && !ctrl))
            return false;
        if (control)
            fake_input(XCB_KEY_PRESS, *ctrl, 0, 0);
        fake_input(XCB_KEY_PRESS, *code, 0, 0);
        fake_input(XCB_KEY_RELEASE, *code, 0, 0);
        if (control)
            fake_input(XCB_KEY_RELEASE, *ctrl, 0, 0);
        xcb_flush(m_c);
        return true;
    }

private:
    explicit XScreen(xcb_connection_t* c) : m_c(c) {}

    static xcb_extension_t& xtest_extension()
    {
        static xcb_extension_t id { "XTEST", 0 };
        return id;
    }

    // XTEST's FakeInput request (minor opcode 2), written out: libxcb-xtest's header is not everywhere.
    void fake_input(uint8_t type, uint8_t detail, int16_t x, int16_t y)
    {
        struct Request {
            uint8_t major_opcode;
            uint8_t minor_opcode;
            uint16_t length;
            uint8_t type;
            uint8_t detail;
            uint8_t pad0[2];
            uint32_t time;
            xcb_window_t root;
            uint8_t pad1[8];
            int16_t root_x;
            int16_t root_y;
            uint8_t pad2[7];
            uint8_t device_id;
        } request {};
        static_assert(sizeof(Request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = m_root;
        request.root_x = x;
        request.root_y = y;
        iovec parts[4] {};
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        xcb_protocol_request_t protocol { 2, &xtest_extension(), 2, 1 };
        (void)xcb_send_request(m_c, 0, parts + 2, &protocol);
    }

    void load_keymap()
    {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        m_min_keycode = setup->min_keycode;
        const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, count), nullptr);
        if (!map)
            return;
        m_per_code = map->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
        std::free(map);
    }

    // The keycode whose unshifted keysym is `keysym`.
    std::optional<uint8_t> keycode(uint32_t keysym) const
    {
        for (size_t i = 0; m_per_code && i < m_keysyms.size(); i += m_per_code)
            if (m_keysyms[i] == keysym)
                return uint8_t(m_min_keycode + i / m_per_code);
        return std::nullopt;
    }

    xcb_connection_t* m_c { nullptr };
    xcb_window_t m_root { 0 };
    int m_width { 0 }, m_height { 0 };
    uint8_t m_min_keycode { 0 };
    uint8_t m_per_code { 0 };
    std::vector<xcb_keysym_t> m_keysyms;
};

} // namespace vh::bench
