// Checks a list view's page header in a window of the view's own width, drawn as the program's root draws it (the
// theme's background, Inter at 16 px, the built-in icons): the sort select's text and a header button's label each
// keep one line and sit on one row, in dark and light, with a screenshot of each.
#pragma once

#include "app/assets/asset_source.h"
#include "app/components/theme_access.h"
#include "app/components/tests/component_fixture.h"
#include "app/storage/font_registry.h"
#include "app/vault_lists/sorting.h"
#include "app/workspace/tests/screenshot_util.h"
#include "primitives/select/select_state.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vh::app::testing {

// What the view gets of an 800 px window beside the wide sidebar (14 rem and its border), and of a 1280 px one.
inline constexpr ui::Size narrow_list_view_size { 575, 600 };
inline constexpr ui::Size wide_list_view_size { 1055, 800 };

// The view under the root's background, font and text size.
struct ListViewFrame {
    ui::AnyView view;
    ui::AnyElement render(ui::Window&, ui::Context<ListViewFrame>& cx)
    {
        return ui::div()
            .size_full()
            .bg(to_hsla(theme_colors(cx.app()).background))
            .text_color(to_hsla(theme_colors(cx.app()).foreground))
            .font_family("Inter")
            .text_size(ui::px(16))
            .child(ui::view_element(view));
    }
};

// Opens `make_view`'s view in a frame of `size`; the assets and Inter are installed first.
template<typename V, typename MakeView>
ui::Window& open_list_view_frame(ui::test::TestApp& t, ui::Size size, std::optional<ui::Entity<V>>& view, MakeView&& make_view)
{
    install_app_asset_source(t.app());
    (void)load_font_family(t.app(), "Inter");
    auto handle = t.open_window<ListViewFrame>({ size }, [&](ui::Window& w, ui::App& app) {
        view = make_view(w, app);
        return app.new_entity<ListViewFrame>([&] { return ListViewFrame { ui::AnyView(*view) }; });
    });
    ui::Window& window = *handle.window(t.app());
    window.set_active(true);
    return window;
}

// Chooses "Newest to oldest" (the longest option) and checks the header in both themes; `settle` pumps and draws.
inline void expect_header_on_one_line(ui::test::TestApp& t, ui::Window& window,
                                      const ui::Entity<primitives::SelectState<SortMode>>& sort,
                                      const std::string& button_label, const std::string& shot_name,
                                      const std::function<void()>& settle)
{
    sort.update(t.app(), [](primitives::SelectState<SortMode>& s, ui::Context<primitives::SelectState<SortMode>>& cx) {
        s.selected = SortMode::NewToOld;
        cx.notify();
    });
    for (auto appearance : { WindowAppearance::Dark, WindowAppearance::Light }) {
        install_theme(t.app(), appearance);
        window.refresh();
        settle();
        std::string name = shot_name + "_" + std::to_string(int(window.viewport_size().width))
                           + (appearance == WindowAppearance::Dark ? "_dark" : "_light");
        save_test_screenshot(t, window, name);
        SCOPED_TRACE(name);
        auto sort_text = t.find_text(window, "Newest to oldest");
        auto button = t.find_text(window, button_label);
        ASSERT_TRUE(sort_text.has_value());
        ASSERT_TRUE(button.has_value());
        // Both are 0.875 rem labels: a wrapped one is (at least) two of the other's lines high.
        EXPECT_LE(sort_text->size.height, button->size.height * 1.25f);
        EXPECT_LE(button->size.height, sort_text->size.height * 1.25f);
        float sort_mid = sort_text->origin.y + sort_text->size.height / 2;
        float button_mid = button->origin.y + button->size.height / 2;
        EXPECT_NEAR(sort_mid, button_mid, 4.0f);
        EXPECT_LE(sort_text->origin.x + sort_text->size.width, window.viewport_size().width);
    }
}

} // namespace vh::app::testing
