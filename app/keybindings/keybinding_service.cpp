/*
 * Works out which keys each registry command answers to and turns them into bindings for the
 * keymap. A command's keys are the user's override when the settings hold one, otherwise its
 * normalized defaults. While a terminal has the focus, built-in keys may move to another
 * combination, but keys the user recorded stay as they are. A change passes a lookup, where needed
 * a conflict check, then the settings, and last the `apply` callback. `install` must run before
 * the methods that look up a command.
 */
#include "app/keybindings/keybinding_service.h"

#include "app/components/toast_card.h"
#include "app/keybindings/global_actions.h"
#include "app/storage/settings_state.h"
#include "base/log.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"
#include "ui/unicode.h"

#include <algorithm>
#include <set>

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::services::keybindings";
constexpr std::string_view terminal_context = "Terminal";
constexpr std::string_view outside_terminal = "!Terminal";

// Makes one binding for each text that parses; a bad one is logged and skipped, so the result can
// be shorter than `texts`. Without a context the binding is not limited to any part of the window.
std::vector<ui::KeyBinding> bindings_for_texts(const ui::Action& action, const std::vector<std::string>& texts,
                                               std::optional<std::string_view> context, std::string_view command_id)
{
    std::vector<ui::KeyBinding> out;
    out.reserve(texts.size());
    for (const auto& text : texts) {
        // Each binding owns its action, so every text needs its own clone.
        ui::KeyBinding binding(text, action.clone(), context);
        if (binding.error) {
            log::warn(log_target, "skipping shortcut \"{}\" of {}: {}", text,
                      command_id.empty() ? action.name() : command_id, *binding.error);
            continue;
        }
        out.push_back(std::move(binding));
    }
    return out;
}

template<typename A>
ui::KeyBinding terminal_binding(std::string_view keys)
{
    return ui::KeyBinding(keys, std::make_unique<A>(), terminal_context);
}

// Every key of the user's own bindings: a key moved into the terminal never takes one of them.
std::set<std::string> user_keys(ui::App& app)
{
    std::set<std::string> keys;
    if (app.has_global<AppSettingsState>())
        for (const auto& o : app_settings(app).keyboard.bindings)
            keys.insert(o.keys.begin(), o.keys.end());
    return keys;
}

// An override with an empty key list counts too: the command then has no keys, and the defaults
// must not come back.
bool has_override(ui::App& app, std::string_view id)
{
    if (!app.has_global<AppSettingsState>())
        return false;
    const auto& overrides = app_settings(app).keyboard.bindings;
    return std::any_of(overrides.begin(), overrides.end(), [&](const KeybindingOverride& o) { return o.command_id == id; });
}

// A built-in key as it works while a terminal has the focus: moved to Control+Shift when it is Control with a
// letter, none when the user's own binding holds the moved key.
std::optional<std::string> built_in_terminal_key(std::string_view key, const std::set<std::string>& taken)
{
    // Control+W gives Control+Shift+W, or nothing when a user binding holds that; a key that needs
    // no move comes back unchanged.
    auto moved = terminal_shortcut(key);
    if (!moved)
        return std::string(key);
    if (taken.contains(*moved))
        return std::nullopt;
    return moved;
}

std::string joined_labels(const std::vector<std::string>& keys)
{
    auto labels = shortcut_display_labels(keys);
    if (labels.empty())
        return "Unbound";
    std::string out;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i)
            out += ", ";
        out += labels[i];
    }
    return out;
}

KeybindingError failed(const Error& error) { return { KeybindingError::Kind::Failed, error.to_string(), {} }; }

// Brings the defaults to the normalized spelling that `set_binding` stores, since keys are
// compared as plain text. A default that does not normalize is left out.
std::vector<std::string> normalized_defaults(const CommandDefinition& command)
{
    std::vector<std::string> keys;
    for (auto key : command.default_keys) {
        auto normalized = normalize_shortcut(key);
        if (normalized.has_value())
            keys.push_back(std::move(normalized).value());
    }
    return keys;
}

bool contains_lowered(std::string_view text, std::string_view lowered_query)
{
    return ui::unicode::to_lower(text).find(lowered_query) != std::string::npos;
}

bool command_matches(const CommandDefinition& c, std::string_view lowered_query)
{
    return contains_lowered(c.title, lowered_query) || contains_lowered(c.description, lowered_query) ||
           contains_lowered(c.category, lowered_query);
}

} // namespace

void KeybindingService::install(ui::App& app, ApplyKeybindingsFn apply)
{
    // Only the first call takes effect; a later one leaves the first `apply` in place.
    if (app.has_global<KeybindingService>())
        return;
    KeybindingService service;
    for (const auto& command : command_registry()) {
        service.command_ids.push_back(command.id);
        // Points into the registry's static table, whose rows do not move. The id list beside this
        // map keeps the registry order for the conflict check.
        service.commands.emplace(command.id, &command);
    }
    service.apply = apply;
    app.set_global(std::move(service));
}

KeybindingResult<const CommandDefinition*> KeybindingService::find_command(ui::App& app, std::string_view id)
{
    const auto& commands = app.global<KeybindingService>().commands;
    auto it = commands.find(id);
    if (it == commands.end())
        return KeybindingError { KeybindingError::Kind::UnknownCommand, std::string(id), {} };
    return it->second;
}

// Gives an empty list for an unknown id and also for a command whose override is empty. An
// override replaces the defaults whole; the two are not merged.
std::vector<std::string> KeybindingService::bindings_for_command(ui::App& app, std::string_view id)
{
    auto command = find_command(app, id);
    if (!command.has_value())
        return {};
    if (app.has_global<AppSettingsState>()) {
        for (const auto& o : app_settings(app).keyboard.bindings)
            if (o.command_id == id)
                return o.keys;
    }
    return normalized_defaults(**command);
}

std::string KeybindingService::shortcut_label(ui::App& app, std::string_view id)
{
    return joined_labels(bindings_for_command(app, id));
}

// A default whose moved form the user has bound drops out, so a command can have keys outside a
// terminal and none inside it.
std::vector<std::string> KeybindingService::terminal_bindings_for_command(ui::App& app, std::string_view id)
{
    auto keys = bindings_for_command(app, id);
    if (has_override(app, id))
        return keys;
    auto taken = user_keys(app);
    std::vector<std::string> out;
    for (const auto& key : keys)
        if (auto in_terminal = built_in_terminal_key(key, taken))
            out.push_back(std::move(*in_terminal));
    return out;
}

std::string KeybindingService::terminal_shortcut_label(ui::App& app, std::string_view id)
{
    return joined_labels(terminal_bindings_for_command(app, id));
}

// The label must name the keys that work now: the terminal ones while the active tab holds a
// terminal, the plain ones otherwise, also when no target can tell.
std::string KeybindingService::shortcut_label_in_front(ui::App& app, std::string_view id)
{
    const auto* targets = app.try_global<GlobalActionTargets>();
    if (targets && targets->has_active_terminal && targets->has_active_terminal(app))
        return terminal_shortcut_label(app, id);
    return shortcut_label(app, id);
}

std::optional<std::string> KeybindingService::terminal_built_in_key(ui::App& app, std::string_view key)
{
    return built_in_terminal_key(key, user_keys(app));
}

// Stops at the first clash, trying the keys in the order given, which must be normalized already.
// Giving Next tab a key that Close tab holds returns a Conflict with that key's label and the
// title "Close tab". An empty list passes.
KeybindingResult<void> KeybindingService::check_conflicts(ui::App& app, std::string_view id,
                                                         const std::vector<std::string>& keys)
{
    static constexpr std::pair<std::string_view, std::string_view> terminal_builtins[] = {
        { "secondary-c", "Terminal copy" },
        { "secondary-v", "Terminal paste" },
        { "secondary-a", "Terminal select all" },
    };
    const auto& service = app.global<KeybindingService>();
    for (const auto& key : keys) {
        // These keys belong to the terminal and not to a registry command, so the loop below
        // cannot find them. They are tested for Clear, which is bound in the same terminal
        // context.
        if (id == "app.terminal.clear") {
            for (const auto& [builtin, title] : terminal_builtins)
                if (key == builtin)
                    return KeybindingError { KeybindingError::Kind::Conflict, shortcut_display_label(key),
                                             std::string(title) };
        }
        for (auto other : service.command_ids) {
            if (other == id)
                continue;
            auto other_keys = bindings_for_command(app, other);
            if (std::find(other_keys.begin(), other_keys.end(), key) != other_keys.end())
                return KeybindingError { KeybindingError::Kind::Conflict, shortcut_display_label(key),
                                         std::string(service.commands.at(other)->title) };
        }
    }
    return {};
}

// Nothing is stored until the id, the spelling and the conflicts have passed. `apply` comes after
// the store because run earlier it would still meet the old keys in the settings.
KeybindingResult<void> KeybindingService::set_binding(ui::App& app, std::string_view id, std::vector<std::string> keys)
{
    auto command = find_command(app, id);
    if (!command.has_value())
        return command.error();
    auto normalized = normalize_shortcut_list(std::move(keys));
    if (!normalized.has_value())
        return normalized.error();
    if (auto conflict = check_conflicts(app, id, *normalized); !conflict.has_value())
        return conflict.error();
    if (auto r = set_keybinding_override(app, (*command)->id, std::move(normalized).value()); !r.has_value())
        return failed(r.error());
    app.global<KeybindingService>().apply(app);
    return {};
}

KeybindingResult<void> KeybindingService::clear_binding(ui::App& app, std::string_view id)
{
    auto command = find_command(app, id);
    if (!command.has_value())
        return command.error();
    if (auto r = clear_keybinding(app, (*command)->id); !r.has_value())
        return failed(r.error());
    app.global<KeybindingService>().apply(app);
    return {};
}

KeybindingResult<void> KeybindingService::restore_default_binding(ui::App& app, std::string_view id)
{
    auto command = find_command(app, id);
    if (!command.has_value())
        return command.error();
    // While the override stood, another command may have been given this one's default key. If
    // Close tab was moved away and Next tab took its old key, restoring Close tab fails naming
    // "Next tab", and the override stays.
    if (auto conflict = check_conflicts(app, id, normalized_defaults(**command)); !conflict.has_value())
        return conflict.error();
    auto r = update_app_settings(app, [&](AppSettings& s) {
        std::erase_if(s.keyboard.bindings, [&](const KeybindingOverride& o) { return o.command_id == id; });
    });
    if (!r.has_value())
        return failed(r.error());
    app.global<KeybindingService>().apply(app);
    return {};
}

std::vector<ui::KeyBinding> KeybindingService::terminal_key_bindings(ui::App& app)
{
    using namespace term_ui::view_action;
    auto taken = user_keys(app);
    std::vector<ui::KeyBinding> out;
    // The unnamed first argument only picks the action type. A key whose moved form the user has
    // bound gets no terminal binding at all.
    auto built_in = [&]<typename A>(A, std::string_view key) {
        if (auto in_terminal = built_in_terminal_key(key, taken))
            out.push_back(terminal_binding<A>(*in_terminal));
    };
    built_in(SelectAll {}, "secondary-a");
    built_in(Copy {}, "secondary-c");
    built_in(Paste {}, "secondary-v");
    built_in(OpenFind {}, "secondary-f");
    auto clear = bindings_for_texts(Clear {}, terminal_bindings_for_command(app, "app.terminal.clear"),
                                    terminal_context, "app.terminal.clear");
    for (auto& b : clear)
        out.push_back(std::move(b));
    return out;
}

std::vector<ui::KeyBinding> KeybindingService::registry_key_bindings(ui::App& app)
{
    std::vector<ui::KeyBinding> out;
    for (const auto& command : command_registry()) {
        auto action = command.make_action();
        auto keys = bindings_for_command(app, command.id);
        // The user's own keys bind as they were recorded, in a terminal too; the defaults make way for the program.
        auto bindings = has_override(app, command.id) ? app_key_bindings(*action, keys, command.id)
                                                      : built_in_key_bindings(app, *action, keys, command.id);
        for (auto& b : bindings) {
            // Clear's keys in a terminal are among the terminal's own bindings already.
            bool in_terminal = b.predicate && b.predicate->kind == ui::KeyBindingContextPredicate::Kind::Identifier;
            // Clear's bindings under `!Terminal` or without a context are kept. The Identifier
            // kind marks a bare context name such as `Terminal`, which its negation is not.
            if (command.id != "app.terminal.clear" || !in_terminal)
                out.push_back(std::move(b));
        }
    }
    return out;
}

// Each text has three possible outcomes. A key that does not move gets one binding without a
// context. Control+W, which moves, is bound under `!Terminal`, and Control+Shift+W under
// `Terminal`. When the user holds Control+Shift+W, only the `!Terminal` binding is made.
std::vector<ui::KeyBinding> KeybindingService::built_in_key_bindings(ui::App& app, const ui::Action& action,
                                                                     const std::vector<std::string>& texts,
                                                                     std::string_view command_id)
{
    auto taken = user_keys(app);
    std::vector<ui::KeyBinding> out;
    for (const auto& text : texts) {
        auto in_terminal = built_in_terminal_key(text, taken);
        // True when the key is moved and also when it is lost in a terminal: in both cases the
        // original key must not fire there.
        bool moves = !in_terminal || *in_terminal != text;
        std::vector<std::string> one { text };
        auto outside = bindings_for_texts(action, one, moves ? std::optional<std::string_view>(outside_terminal) : std::nullopt, command_id);
        for (auto& b : outside)
            out.push_back(std::move(b));
        if (moves && in_terminal) {
            one = { *in_terminal };
            for (auto& b : bindings_for_texts(action, one, terminal_context, command_id))
                out.push_back(std::move(b));
        }
    }
    return out;
}

Result<void> reload_settings_and_keybindings(ui::App& app)
{
    // A copy, because the reload changes the settings that a reference would show.
    KeyboardSettings before = app_settings(app).keyboard;
    auto reloaded = AppSettingsState::reload_from_vault(app);
    if (!reloaded)
        return std::move(reloaded).error();
    auto* service = app.try_global<KeybindingService>();
    // `apply` runs only when the keyboard part differs, so a reload that changed other settings
    // leaves the keymap alone. The service may not be installed yet.
    if (service && service->apply && !(app_settings(app).keyboard == before))
        service->apply(app);
    return ok();
}

void report_keybinding_update_error(ui::App& app, ui::Window* window, const KeybindingError& error)
{
    if (!app.has_global<primitives::ToastLayerGlobal>())
        return;
    show_app_toast(app, AppToast { .title = "Keybinding update failed", .message = error.message(), .kind = ToastKind::Error },
                   window);
}

// Lists each category once, at its first matching command. "tab" gives Tabs, then General, because
// the local terminal command has the word in its description. An empty query matches every command
// and so gives all the categories.
std::vector<std::pair<std::string, std::string>> keymap_search_categories(std::string_view query)
{
    std::string lowered = ui::unicode::to_lower(query);
    std::vector<std::pair<std::string, std::string>> hits;
    for (const auto& c : command_registry()) {
        if (!command_matches(c, lowered))
            continue;
        std::string category(c.category);
        if (std::none_of(hits.begin(), hits.end(), [&](const auto& h) { return h.first == category; }))
            hits.emplace_back(category, category);
    }
    return hits;
}

// Edits the caller's list in place and returns how many are left; an empty query keeps it whole.
size_t filter_keymap_commands(std::vector<CommandDefinition>& commands, std::string_view query)
{
    if (!query.empty())
        std::erase_if(commands, [&](const CommandDefinition& c) { return !command_matches(c, query); });
    return commands.size();
}

std::vector<ui::KeyBinding> app_key_bindings(const ui::Action& action, const std::vector<std::string>& texts,
                                             std::string_view command_id)
{
    return bindings_for_texts(action, texts, std::nullopt, command_id);
}

std::vector<ui::KeyBinding> terminal_key_bindings(const ui::Action& action, const std::vector<std::string>& texts)
{
    // With no command id, a skipped text is logged under the action's name.
    return bindings_for_texts(action, texts, terminal_context, {});
}

} // namespace vh::app
