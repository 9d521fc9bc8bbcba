/*
 * Builds menu items by value, so calls can be nested.
 */
#include "primitives/menu/menu_item.h"

namespace vh::primitives {

MenuItem menu_item_new() { return MenuItem {}; }

MenuItem menu_item_label(MenuItem item, const char* text)
{
    // Captures the pointer, not the characters: `text` must outlive the item and its copies.
    item.label_children.push_back([text] { return ui::AnyElement(text); });
    return item;
}

} // namespace vh::primitives
