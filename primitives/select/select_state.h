// The state a select shows and changes: its options (in display order), the chosen value and the callbacks that
// learn of a choice. Owned by the form or settings screen that created it; one per bound field or setting.
#pragma once

#include "primitives/context_menu/context_menu_entry.h"
#include "ui/app.h"

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vh::primitives {

template<typename T>
struct SelectOption {
    // What the row shows; its handler is replaced by the select's own.
    MenuItem item;
    // Written into the state when chosen; an option without a value never matches the choice.
    std::optional<T> value;
    std::optional<std::string> label;
    // For an option without a value: choosing it clears the choice.
    bool action { false };
};

template<typename T>
using SelectEntry = std::variant<SelectOption<T>, MenuLabel, MenuSeparator>;

// An option that shows `text`.
template<typename T>
SelectOption<T> select_option(std::string text, T value)
{
    MenuItem item = menu_item_new();
    item.label = text;
    return SelectOption<T> { std::move(item), std::move(value), std::move(text), false };
}

template<typename T>
struct SelectState {
    std::vector<SelectEntry<T>> entries;
    std::optional<T> selected;
    std::function<void(const T&, ui::Window&, ui::App&)> on_change;
    std::function<void(ui::Window&, ui::App&)> on_clear;

    void choose(std::optional<T> value, bool action, ui::Window& window, ui::Context<SelectState>& cx)
    {
        if (value) {
            selected = *value;
            cx.notify();
            if (on_change)
                on_change(*value, window, cx.app());
        } else if (action) {
            selected.reset();
            cx.notify();
            if (on_clear)
                on_clear(window, cx.app());
        }
    }

    // The option that shows the choice: the first whose value equals it.
    const SelectOption<T>* shown_option() const
    {
        if (!selected)
            return nullptr;
        for (const SelectEntry<T>& e : entries)
            if (const auto* o = std::get_if<SelectOption<T>>(&e); o && o->value && *o->value == *selected)
                return o;
        return nullptr;
    }
};

} // namespace vh::primitives
