#include "app/keybindings/keybinding_service.h"

#include "app/storage/settings_state.h"
#include "base/log.h"
#include "terminal_ui/view/terminal_view.h"
#include "ui/app.h"

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::services::keybindings";
constexpr std::string_view terminal_context = "Terminal";

std::vector<ui::KeyBinding> bindings_for_texts(const ui::Action& action, const std::vector<std::string>& texts,
                                               std::optional<std::string_view> context)
{
    std::vector<ui::KeyBinding> out;
    out.reserve(texts.size());
    for (const auto& text : texts) {
        ui::KeyBinding binding(text, action.clone(), context);
        if (binding.error) {
            log::warn(log_target, "skipping shortcut \"{}\" of {}: {}", text, action.name(), *binding.error);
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

} // namespace

void KeybindingService::install(ui::App& app, ApplyKeybindingsFn apply)
{
    if (app.has_global<KeybindingService>())
        return;
    KeybindingService service;
    for (const auto& command : command_registry()) {
        service.command_ids.push_back(command.id);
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
    std::vector<std::string> keys;
    for (auto key : (*command)->default_keys) {
        auto normalized = normalize_shortcut(key);
        if (normalized.has_value())
            keys.push_back(std::move(normalized).value());
    }
    return keys;
}

std::string KeybindingService::shortcut_label(ui::App& app, std::string_view id)
{
    auto labels = shortcut_display_labels(bindings_for_command(app, id));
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

std::vector<ui::KeyBinding> KeybindingService::terminal_key_bindings(ui::App& app)
{
    using namespace term_ui::view_action;
    std::vector<ui::KeyBinding> out;
    out.push_back(terminal_binding<SelectAll>("secondary-a"));
    out.push_back(terminal_binding<Copy>("secondary-c"));
    out.push_back(terminal_binding<Paste>("secondary-v"));
    out.push_back(terminal_binding<OpenFind>("secondary-f"));
    auto clear = app::terminal_key_bindings(Clear {}, bindings_for_command(app, "app.terminal.clear"));
    for (auto& b : clear)
        out.push_back(std::move(b));
    return out;
}

std::vector<ui::KeyBinding> KeybindingService::registry_key_bindings(ui::App& app)
{
    std::vector<ui::KeyBinding> out;
    for (const auto& command : command_registry()) {
        auto action = command.make_action();
        for (auto& b : app_key_bindings(*action, bindings_for_command(app, command.id)))
            out.push_back(std::move(b));
    }
    return out;
}

std::vector<ui::KeyBinding> app_key_bindings(const ui::Action& action, const std::vector<std::string>& texts)
{
    return bindings_for_texts(action, texts, std::nullopt);
}

std::vector<ui::KeyBinding> terminal_key_bindings(const ui::Action& action, const std::vector<std::string>& texts)
{
    return bindings_for_texts(action, texts, terminal_context);
}

} // namespace vh::app
