// Key bindings: a keystroke, an action and an optional context predicate ("Editor && !ReadOnly"). The deepest
// matching context wins; among equals, the binding added last.
#pragma once

#include "ui/action.h"
#include "ui/input.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vh::ui {

// The identifiers an element declares with key_context("Editor ReadOnly").
struct KeyContext {
    std::vector<std::string> identifiers;
    static KeyContext parse(std::string_view source);
    bool contains(std::string_view id) const;
};

// identifier, !x, x && y, x || y, parentheses. Parsed once and shared by the bindings that use it.
class KeyBindingContextPredicate {
public:
    static vh::Result<std::shared_ptr<const KeyBindingContextPredicate>> parse(std::string_view source);
    // True against the contexts of the focused path (root first).
    bool eval(const std::vector<KeyContext>& path) const;
    // The deepest context that names one of the predicate's positive identifiers (0 when it names none).
    size_t depth(const std::vector<KeyContext>& path) const;

    enum class Kind : uint8_t { Identifier, Not, And, Or };
    Kind kind { Kind::Identifier };
    std::string identifier;
    std::shared_ptr<const KeyBindingContextPredicate> left, right;
};

struct KeyBinding {
    KeyBinding(std::string_view keystroke, std::unique_ptr<Action> action, std::optional<std::string_view> predicate = std::nullopt);
    KeyBinding(const KeyBinding& other);
    KeyBinding(KeyBinding&&) noexcept = default;

    Keystroke keystroke;
    std::unique_ptr<Action> action;
    std::shared_ptr<const KeyBindingContextPredicate> predicate;
    std::optional<std::string> error; // a keystroke or predicate that did not parse
};

template<typename A>
KeyBinding bind(std::string_view keystroke, std::optional<std::string_view> predicate = std::nullopt)
{
    return KeyBinding(keystroke, std::make_unique<A>(), predicate);
}

class Keymap {
public:
    void clear() { m_bindings.clear(); }
    void add(std::vector<KeyBinding> bindings);
    const std::vector<KeyBinding>& bindings() const { return m_bindings; }
    std::vector<const KeyBinding*> bindings_for_action(const Action& action) const;
    // The binding for this keystroke in this context path, by precedence.
    const KeyBinding* match(const Keystroke& keystroke, const std::vector<KeyContext>& path) const;

private:
    std::vector<KeyBinding> m_bindings;
};

// Menus: the app draws the in-window bar from this model.
enum class OsAction : uint8_t { Cut, Copy, Paste, Undo, Redo, SelectAll };
struct MenuItem;
struct Menu {
    std::string name;
    std::vector<MenuItem> items;
};
struct MenuItem {
    enum class Kind : uint8_t { Action, Separator, Submenu, SystemMenu } kind { Kind::Action };
    std::string name;
    std::shared_ptr<const Action> action;
    std::optional<OsAction> os_action;
    std::vector<Menu> submenu; // one entry for Submenu
    static MenuItem separator() { return { Kind::Separator, {}, nullptr, std::nullopt, {} }; }
    template<typename A>
    static MenuItem action_item(std::string name, std::optional<OsAction> os = std::nullopt)
    {
        return { Kind::Action, std::move(name), std::make_shared<A>(), os, {} };
    }
    static MenuItem submenu_item(Menu menu) { return { Kind::Submenu, menu.name, nullptr, std::nullopt, { std::move(menu) } }; }
};

} // namespace vh::ui
