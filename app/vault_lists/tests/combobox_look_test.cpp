// The field look on a real combo box: what the look computes has to reach the drawn trigger and its list.

#include "app/vault_lists/select_options.h"

#include "primitives/actions/tab_focus.h"
#include "primitives/focus/focus_trap_manager.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

using namespace vh;
using namespace vh::app;

namespace {

// Draws one combo box styled as the app's fields are and keeps its handle, so the tests can look
// at the pixels of the trigger and at the contents of the opened list.
struct ComboLook : ::testing::Test {
    ui::test::TestApp t;
    std::optional<ui::Entity<primitives::ComboBoxState<std::string>>> state;
    ui::Window* w = nullptr;
    primitives::ComboBoxHandle<std::string> popover;

    void SetUp() override
    {
        primitives::install_tab_focus(t.app());
        t->bind_keys(primitives::tab_focus_key_bindings(std::nullopt));
        // The state is created before the scene, because the builder dereferences it on the first
        // draw.
        state = t->new_entity<primitives::ComboBoxState<std::string>>([] {
            primitives::ComboBoxState<std::string> s;
            s.options = { primitives::combobox_option<std::string>("root", "root"),
                          primitives::combobox_option<std::string>("wheel", "wheel") };
            return s;
        });
        auto h = t.open_scene(
            [this](ui::Window&) {
                // The size preset goes in first and the combo box style on top of it. The fixed
                // width makes the trigger's size independent of its text.
                FieldLook look = style_combobox_field(control_size_style({}, true), t.app());
                look.base.width = ui::px(200);
                auto combo = apply_field_look(primitives::ComboBox<std::string>("owner", *state), look);
                return ui::div().p(ui::px(20)).child(std::move(combo).handle(popover).placeholder("Owner").into_element());
            },
            { 400, 300 });
        w = h.window(t.app());
    }
    // A pixel inside the trigger's 1 px left border, halfway down.
    ui::test::Pixel left_border()
    {
        std::optional<ui::Bounds> bounds = t.bounds_of(*w, "owner");
        EXPECT_TRUE(bounds.has_value());
        if (!bounds)
            return {};
        // Converting to int drops the fraction, so the sample falls in the leftmost pixel column
        // of the trigger, which is the border.
        return t.capture_frame(*w).at(int(bounds->origin.x), int(bounds->origin.y + bounds->size.height / 2));
    }
};

TEST_F(ComboLook, TabDrawsTheAccentBorderAroundTheTrigger)
{
    // Sampled before the key press: the test compares the same pixel with and without focus.
    const ui::test::Pixel resting = left_border();
    t.simulate_keystrokes(*w, "tab");
    t.draw(*w);
    const ui::test::Pixel ring = left_border();
    EXPECT_NE(ring, resting);
    EXPECT_GT(int(ring.b), int(ring.r)) << "the accent is the palette's blue";
}

TEST_F(ComboLook, TheSearchFieldTakesTheSelectionRadius)
{
    std::optional<ui::Bounds> trigger = t.bounds_of(*w, "owner");
    ASSERT_TRUE(trigger);
    t.simulate_click(*w, { trigger->origin.x + 20, trigger->origin.y + trigger->size.height / 2 });
    // The list is built and laid out over several frames, so one draw after the click may not have
    // its contents yet.
    for (int i = 0; i < 3; ++i) {
        w->refresh();
        t.draw(*w);
        t.run_until_parked();
    }
    auto list = popover.content();
    ASSERT_TRUE(list.has_value());
    const primitives::SingleLineInput& field = list->read(t.app()).search_input().read(t.app());
    // The radius is held as a function of the app, not as a number. The next line calls it, so it
    // has to be set.
    ASSERT_TRUE(field.selection_corner_radius);
    EXPECT_EQ(field.selection_corner_radius(t.app()), rounded_selection_radius(t.app()));
}

TEST(ComboLookParts, TheMenuHeightAndTheOpeningAnimationReachTheComboBox)
{
    ui::test::TestApp t;
    FieldLook look = style_combobox_field({}, t.app());
    ASSERT_TRUE(look.menu && look.animation);
    primitives::ComboBoxStyles styles = combobox_menu_styles(*look.menu);
    EXPECT_EQ(styles.max_height, look.menu->max_height);
    // Only the presence of the entry style is compared, as two callables cannot be compared for
    // equality.
    EXPECT_EQ(bool(styles.entry_style), bool(look.menu->entry_style));

    // The animation lengthens the list's exit to its own 140 ms, which the combo box waits for before it closes.
    auto decorate = combobox_panel_decorator(look.animation);
    auto h = t.open_scene([](ui::Window&) { return ui::div(); }, { 100, 100 });
    // The duration is shared through a pointer and starts at zero. The decorator writes its own
    // value through that pointer, so the result can be read from `info` and the returned element
    // is not needed.
    primitives::OverlayInfo info { ui::ElementId("list"), std::make_shared<ui::Duration>(ui::Duration::zero()),
                                   std::make_shared<ui::Point>(0.5f, 0.0f), false };
    (void)decorate(ui::div(), info, *h.window(t.app()), t.app());
    EXPECT_EQ(*info.exit_duration, std::chrono::milliseconds(140));
}

} // namespace
