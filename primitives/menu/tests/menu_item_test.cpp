/*
 * Checks that label children add up in call order and that their builders yield elements that lay
 * out. Widths stand in for the text, which is not read back.
 */
#include "primitives/menu/menu_item.h"
#include "ui/div.h"
#include "ui/test/test_app.h"

#include <gtest/gtest.h>

namespace vh::primitives {
namespace {

TEST(MenuItem, LabelsBuildTheirTextEachTime)
{
    MenuItem item = menu_item_label(menu_item_label(menu_item_new(), "Cut"), "Copy");
    EXPECT_FALSE(item.disabled);
    EXPECT_FALSE(item.shortcut);
    ASSERT_EQ(item.label_children.size(), 2u);
    // Copies the item into the variant, so `item` is still usable for the scene below.
    MenuEntry entry = item;
    EXPECT_TRUE(std::holds_alternative<MenuItem>(entry));

    // Each build makes a fresh text element: a wider text lays out wider.
    ui::test::TestApp t;
    auto h = t.open_scene(
        [&](ui::Window&) -> ui::AnyElement {
            // The builders run inside the scene callback, so each render gets new elements.
            return ui::div()
                .flex()
                .child(ui::div().id("cut").child(item.label_children[0]()))
                .child(ui::div().id("copy").child(item.label_children[1]()));
        },
        { 300, 50 });
    ui::Window& w = *h.window(t.app());
    EXPECT_GT(t.bounds_of(w, "cut")->size.width, 0);
    // "Copy" is the wider word, so this also shows the two labels kept their order.
    EXPECT_GT(t.bounds_of(w, "copy")->size.width, t.bounds_of(w, "cut")->size.width);
}

} // namespace
} // namespace vh::primitives
