/*
 * Holds the live settings and replaces them as a whole. A change is made on a copy, normalised,
 * checked by loading its fonts, and saved to the device row and, if needed, the vault item; only
 * when all of that has succeeded is the copy installed and the theme applied. A reload goes the
 * other way, from the vault item and the device row into the live record. The functions taking
 * ui::App run the same operations on the application's global inside one update and then notify
 * its observers.
 */
#include "app/storage/settings_state.h"

#include "app/storage/kv.h"
#include "ui/app.h"

#include <algorithm>
#include <type_traits>

namespace vh::app {
namespace {

// Covers the ASCII blanks only, independent of locale. Bytes of a multi-byte character never
// match, so UTF-8 names are not cut apart.
bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Returns its own string, so a caller can assign the result back to the text it came from.
std::string trimmed(std::string_view s)
{
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// " Inter " becomes "Inter", and a value of blanks alone becomes the fallback.
void trim_or_default(std::string& value, std::string_view fallback)
{
    value = trimmed(value);
    if (value.empty())
        value = fallback;
}

DeviceUiSettings device_part(const AppSettings& settings)
{
    DeviceUiSettings device;
    device.app_font_size = settings.appearance.app_font_size;
    device.terminal_font_size = settings.terminal.font_size;
    return device;
}

// Loaded with the two chosen families at every replacement; the user cannot change it.
constexpr std::string_view symbols_font_family = "Symbols Nerd Font Mono";

// Runs an operation on the global in place, as one update of the application, and notifies the global's observers
// when it reports a replacement. The observers therefore run once, after the theme and the redraw the operation
// asks for.
template<typename R, typename F>
R change_global(ui::App& app, F&& operation)
{
    return app.update([&](ui::App& app) -> R {
        auto& state = app.global<AppSettingsState>();
        // Stays false unless the operation sets it, so a failed operation notifies nobody.
        bool replaced = false;
        R result = operation(state, replaced);
        if (replaced)
            app.notify_global<AppSettingsState>();
        return result;
    });
}

// change_global for the operations whose success is always a replacement.
template<typename F>
auto replace_global(ui::App& app, F&& operation)
{
    using R = std::invoke_result_t<F&, AppSettingsState&>;
    return change_global<R>(app, [&](AppSettingsState& state, bool& replaced) {
        R r = operation(state);
        // A success counts as a replacement even if the new record equals the old one. Operations
        // that can succeed without replacing anything must use change_global directly.
        replaced = r.has_value();
        return r;
    });
}

} // namespace

Uuid user_preferences_item_id()
{
    return Uuid::parse(user_preferences_item_id_text).value_or_abort("the fixed item id is a valid UUID");
}

// Running it twice gives the same result as once, so update and install can both call it on the
// same record.
void normalize_app_settings(AppSettings& s)
{
    trim_or_default(s.theme.fixed_theme_name, default_dark_theme);
    trim_or_default(s.theme.light_theme_name, default_light_theme);
    trim_or_default(s.theme.dark_theme_name, default_dark_theme);
    trim_or_default(s.appearance.app_font_family, default_app_font_family);
    s.terminal.shell_path = trimmed(s.terminal.shell_path);
    trim_or_default(s.terminal.font_family, default_terminal_font_family);
    // NaN is not a size anyone chose; treat it as the default rather than letting it through the clamp.
    if (s.terminal.font_size != s.terminal.font_size)
        s.terminal.font_size = default_terminal_font_size;
    // std::clamp works by comparisons, which NaN would pass unchanged; the check above has to come
    // first. Infinity ends at 32.
    s.terminal.font_size = std::clamp(s.terminal.font_size, 8.0f, 32.0f);
    auto& bindings = s.keyboard.bindings;
    // Entries are dropped before the rest are trimmed: "  " goes away and " copy " stays as
    // "copy".
    std::erase_if(bindings, [](const KeybindingOverride& b) { return trimmed(b.command_id).empty(); });
    for (auto& b : bindings)
        b.command_id = trimmed(b.command_id);
}

// Decides whether the vault item must be written again. 14 and 14.0 differ, while 5 held as signed
// and 5 held as unsigned are equal, so the way an integer happens to be stored causes no write.
bool json_values_equal(const json::Value& a, const json::Value& b)
{
    using T = json::Value::value_t;
    if (a.is_number() && b.is_number()) {
        if (a.is_number_float() != b.is_number_float())
            return false;
        if (a.is_number_float())
            return a.get<double>() == b.get<double>();
        if (a.is_number_unsigned() && b.is_number_unsigned())
            return a.get<uint64_t>() == b.get<uint64_t>();
        if (a.is_number_integer() && b.is_number_integer() && !a.is_number_unsigned() && !b.is_number_unsigned())
            return a.get<int64_t>() == b.get<int64_t>();
        // One signed, one unsigned: equal only when the signed one is not negative.
        const auto& s = a.is_number_unsigned() ? b : a;
        const auto& u = a.is_number_unsigned() ? a : b;
        // The sign test must come before the cast: -1 cast to uint64_t is 18446744073709551615 and
        // would equal that unsigned number.
        return s.get<int64_t>() >= 0 && static_cast<uint64_t>(s.get<int64_t>()) == u.get<uint64_t>();
    }
    // Numbers are settled before this point because signed and unsigned integers have different
    // types and would fail here.
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case T::object: {
        if (a.size() != b.size())
            return false;
        // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
        // extra one.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !json_values_equal(it.value(), *other))
                return false;
        }
        return true;
    }
    case T::array: {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!json_values_equal(a[i], b[i]))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

std::optional<DeviceUiSettings> load_device_ui_settings(const AppDatabase& database)
{
    // The guard lives until the function returns, so the row is read and decoded under the lock.
    auto db = database.lock();
    auto stored = kv_get_json<DeviceUiSettings>(*db, kv_key::device_ui_settings);
    if (!stored)
        return std::nullopt; // an unreadable row counts as absent
    return *stored;
}

AppSettingsState::AppSettingsState(AppDatabase database, SettingsHost& host)
    : m_database(std::move(database)), m_host(host)
{
    AppSettings settings = AppSettings::defaults();
    // Reads through the member, since the parameter has been moved from. The vault is not
    // consulted here: the synchronised preferences arrive with reload_from_vault.
    if (auto device = load_device_ui_settings(m_database)) {
        settings.appearance.app_font_size = device->app_font_size;
        settings.terminal.font_size = device->terminal_font_size;
    }
    normalize_app_settings(settings);
    m_settings = std::move(settings);
}

// Stops at the first family that fails. Callers run it before installing a record, so a font that
// cannot be loaded never becomes part of the live settings.
Result<void> AppSettingsState::load_fonts(const AppSettings& settings)
{
    for (std::string_view family :
         { std::string_view(settings.appearance.app_font_family), std::string_view(settings.terminal.font_family),
           symbols_font_family }) {
        auto r = m_host.load_font_family(family);
        if (!r)
            return r;
    }
    return ok();
}

// The last step of a replacement, and one that reports no failure. The host is told after the
// member has been assigned, so it sees the new record.
void AppSettingsState::install(AppSettings settings)
{
    normalize_app_settings(settings);
    m_settings = std::move(settings);
    m_host.settings_replaced(m_settings);
}

Result<void> AppSettingsState::update(const AppSettings& requested)
{
    // Works on a copy, so the live record stays as it was if a later step fails.
    AppSettings copy = requested;
    normalize_app_settings(copy);
    if (auto fonts = load_fonts(copy); !fonts)
        return fonts;
    if (auto row = kv_set_json(m_database, kv_key::device_ui_settings, device_part(copy)); !row)
        return row;

    // Lacks the two sizes. Changing only the terminal size from 14 to 18 therefore compares equal
    // to the stored item, and just the device row is written.
    json::Value content = app_settings_to_json(copy);
    auto item = m_host.read_user_preferences();
    if (!item)
        return std::move(item).error();
    // Stays true when the item found has another id or kind: its content is not compared, and the
    // preferences are written.
    bool write = true;
    if (!*item) {
        // A device that never changed a synchronised preference creates no item.
        write = !json_values_equal(content, app_settings_to_json(AppSettings::defaults()));
    } else if ((*item)->id == user_preferences_item_id() && (*item)->kind == user_preferences_kind) {
        write = !json_values_equal(content, (*item)->content);
    }
    if (write) {
        if (auto written = m_host.write_user_preferences(content); !written)
            return written;
    }

    // copy is moved from here, so the following lines use m_settings. The theme comes before the
    // redraw so that the windows are drawn with the new colours.
    install(std::move(copy));
    m_host.apply_theme(m_settings, m_host.window_appearance());
    m_host.refresh_windows();
    return ok();
}

// Starts from the vault item, or from the defaults when there is none, and then lays this device's
// sizes over it.
Result<AppSettings> AppSettingsState::reload_from_vault()
{
    auto item = m_host.read_user_preferences();
    if (!item)
        return std::move(item).error();
    AppSettings settings = AppSettings::defaults();
    // An item with another id or kind is treated as if there were none.
    if (*item && (*item)->id == user_preferences_item_id() && (*item)->kind == user_preferences_kind) {
        auto read = app_settings_from_json((*item)->content);
        if (!read)
            return std::move(read).error();
        settings = std::move(*read);
        normalize_app_settings(settings);
    }

    // The device row wins over the item: with 18 in the item and 13 in the row, the size is 13.
    if (auto device = load_device_ui_settings(m_database)) {
        settings.appearance.app_font_size = device->app_font_size;
        settings.terminal.font_size = device->terminal_font_size;
    } else {
        // Remember this device's sizes from what the item carried (or the defaults).
        if (auto row = kv_set_json(m_database, kv_key::device_ui_settings, device_part(settings)); !row)
            return std::move(row).error();
    }

    // Nothing new, so no fonts are loaded and neither host nor theme is touched. Only the device
    // row may have been written by now.
    if (settings == m_settings)
        return settings;
    if (auto fonts = load_fonts(settings); !fonts)
        return std::move(fonts).error();
    // Passes a copy, because settings is still needed for the return value.
    install(settings);
    m_host.apply_theme(m_settings, m_host.window_appearance());
    return settings;
}

// The callback edits a copy and never sees the live record. The returned record is the installed
// one and may differ from what the callback set: a terminal size of 40 comes back as 32.
Result<AppSettings> AppSettingsState::update_app_settings(const std::function<void(AppSettings&)>& change)
{
    AppSettings copy = m_settings;
    change(copy);
    normalize_app_settings(copy);
    if (auto r = update(copy); !r)
        return std::move(r).error();
    return m_settings;
}

// Changes the first entry with this id or appends a new one; ids are compared exactly. Empty keys
// are stored as they are, and a blank id is dropped again by the normalising that follows.
Result<AppSettings> AppSettingsState::set_keybinding_override(std::string_view command_id,
                                                              std::vector<std::string> keys)
{
    return update_app_settings([&](AppSettings& s) {
        auto& bindings = s.keyboard.bindings;
        auto it = std::find_if(bindings.begin(), bindings.end(),
                               [&](const KeybindingOverride& b) { return b.command_id == command_id; });
        if (it != bindings.end())
            it->keys = std::move(keys);
        else
            bindings.push_back({ std::string(command_id), std::move(keys) });
    });
}

// Keeps an entry with no keys instead of removing it, which is what marks the command as unbound.
Result<AppSettings> AppSettingsState::clear_keybinding(std::string_view command_id)
{
    return set_keybinding_override(command_id, {});
}

Result<AppSettings> AppSettingsState::set_theme_name(std::string_view theme_name)
{
    return update_app_settings([&](AppSettings& s) {
        if (s.theme.mode == ThemeMode::Fixed) {
            s.theme.fixed_theme_name = theme_name;
            return;
        }
        // In System mode the name goes to the side now showing: the light name for the two light
        // appearances, the dark name for every other value.
        auto appearance = m_host.window_appearance();
        if (appearance == WindowAppearance::Light || appearance == WindowAppearance::VibrantLight)
            s.theme.light_theme_name = theme_name;
        else
            s.theme.dark_theme_name = theme_name;
    });
}

Result<void> AppSettingsState::update(ui::App& app, const AppSettings& settings)
{
    return replace_global(app, [&](AppSettingsState& state) { return state.update(settings); });
}

Result<AppSettings> AppSettingsState::reload_from_vault(ui::App& app)
{
    return change_global<Result<AppSettings>>(app, [](AppSettingsState& state, bool& replaced) {
        // Copied before the call because the reload replaces the same record. Success alone does
        // not show a replacement, so the two are compared to decide whether observers are told.
        AppSettings before = state.settings();
        auto r = state.reload_from_vault();
        replaced = r.has_value() && state.settings() != before;
        return r;
    });
}

Result<AppSettings> AppSettingsState::set_theme_name(ui::App& app, std::string_view theme_name)
{
    return replace_global(app, [&](AppSettingsState& state) { return state.set_theme_name(theme_name); });
}

// A second call does nothing, even with a different host. The first needs the AppDatabase global
// to be set already.
void init_app_settings(ui::App& app, SettingsHost& host)
{
    if (app.has_global<AppSettingsState>())
        return;
    app.set_global(AppSettingsState(app.global<AppDatabase>(), host));
}

// The reference is to the member itself, whose contents change with the next replacement. Copy the
// record to compare old with new.
const AppSettings& app_settings(ui::App& app)
{
    return app.global<AppSettingsState>().settings();
}

// Can be called before init_app_settings, unlike app_settings, which needs the global.
std::string app_font_family(ui::App& app)
{
    return app.has_global<AppSettingsState>() ? app_settings(app).appearance.app_font_family
                                              : std::string(default_app_font_family);
}

Result<AppSettings> update_app_settings(ui::App& app, const std::function<void(AppSettings&)>& change)
{
    return replace_global(app, [&](AppSettingsState& state) { return state.update_app_settings(change); });
}

Result<AppSettings> set_keybinding_override(ui::App& app, std::string_view command_id, std::vector<std::string> keys)
{
    return replace_global(app, [&](AppSettingsState& state) {
        // Moving out of keys is fine because change_global runs the operation exactly once.
        return state.set_keybinding_override(command_id, std::move(keys));
    });
}

Result<AppSettings> clear_keybinding(ui::App& app, std::string_view command_id)
{
    return replace_global(app, [&](AppSettingsState& state) { return state.clear_keybinding(command_id); });
}

} // namespace vh::app
