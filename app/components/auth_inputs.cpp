/*
 * Builds text inputs in layers: a themed input, then the boxed form field, then a placeholder,
 * flags and handlers for the particular field, and finally an entity that owns the result. Tag
 * types choose the make_input overload at compile time. Colours are functions of the app rather
 * than stored values, so they can follow a theme change. Settings fields may also write back on
 * each change, with number text passing through parse_number_setting first.
 */
#include "app/components/auth_inputs.h"

#include "app/components/theme_access.h"
#include "app/storage/settings_state.h"
#include "terminal_ui/text/text_utils.h"

#include <cmath>
#include <cstdlib>

namespace vh::app {

using primitives::SingleLineInput;

namespace {

// Pixels per rem for lengths that must be given in pixels. It is a constant, so such lengths do
// not scale with the rem size.
constexpr float rem_px = 16;

// Rounded is the default when no settings global exists; the check also keeps app_settings from
// being called in that case.
bool rounded_selection(ui::App& app)
{
    return !app.has_global<AppSettingsState>() || app_settings(app).appearance.use_rounded_selection;
}

InputEntity store(ui::App& app, SingleLineInput input)
{
    // The closure moves the input out of the parameter, so it can deliver it a single time.
    return app.new_entity<SingleLineInput>([&] { return std::move(input); });
}

InputEntity field_with(ui::App& app, std::string_view placeholder, bool masked, bool autofocus)
{
    SingleLineInput input = new_field_input(app);
    input.placeholder = std::string(placeholder);
    input.masked = masked;
    input.autofocus = autofocus;
    return store(app, std::move(input));
}

InputEntity search_field(ui::App& app, std::string_view placeholder)
{
    SingleLineInput input = new_field_input(app);
    input.placeholder = std::string(placeholder);
    // Replaces the 0.625 rem that new_field_input put on the left; the right side keeps it.
    input.style.padding_left = ui::rems(2);
    return store(app, std::move(input));
}

} // namespace

SingleLineInput new_themed_input(ui::App& app)
{
    SingleLineInput input(app);
    input.placeholder_color = [](ui::App& a) { return to_hsla(theme_colors(a).muted_foreground); };
    input.selection_color = [](ui::App& a) { return to_hsla(theme_colors(a).selection_background); };
    input.cursor_color = [](ui::App& a) { return to_hsla(theme_colors(a).cursor); };
    input.selection_corner_radius = [](ui::App& a) { return rounded_selection(a) ? 2.0f : 0.0f; };
    // new_field_input assigns its own style_fn over this one, so a colour added here does not
    // reach the boxed fields unless it is repeated there.
    input.style_fn = [](ui::StyleRefinement r, ui::App& a) {
        r.text.color = to_hsla(theme_colors(a).foreground);
        return r;
    };
    return input;
}

SingleLineInput new_field_input(ui::App& app)
{
    SingleLineInput input = new_themed_input(app);
    ui::StyleRefinement& s = input.style;
    s.width = ui::full();
    s.height = ui::rems(2);
    s.padding_top = s.padding_bottom = ui::rems(0.25f);
    s.padding_left = s.padding_right = ui::rems(0.625f);
    // Corner radii take pixels: 0.5 × 16 gives 8.
    s.corner_radii = ui::Corners<ui::Pixels>::all(0.5f * rem_px);
    s.border_top = s.border_right = s.border_bottom = s.border_left = 1;
    // Replaces the themed input's function instead of extending it, which is why the text colour
    // is set again.
    input.style_fn = [](ui::StyleRefinement r, ui::App& a) {
        const ThemeColors& c = theme_colors(a);
        r.text.color = to_hsla(c.foreground);
        r.border_color = to_hsla(c.border);
        r.background = ui::solid(to_hsla(c.surface));
        return r;
    };
    // The focus and invalid functions change just the border colour; its 1 px width is set above
    // for all states, so the text does not shift.
    input.focus_style_fn = [](ui::StyleRefinement r, ui::App& a) {
        r.border_color = to_hsla(theme_colors(a).accent);
        return r;
    };
    input.invalid_style_fn = [](ui::StyleRefinement r, ui::App& a) {
        r.border_color = to_hsla(theme_colors(a).red);
        return r;
    };
    return input;
}

std::optional<float> parse_number_setting(std::string_view text)
{
    // An owned copy, because strtof needs a terminated string and a string_view does not promise
    // one.
    std::string trimmed(term_ui::trim(text));
    if (trimmed.empty())
        return std::nullopt;
    // Plain decimal syntax only: hexadecimal floats and the words "nan" and "inf" are not numbers here.
    for (char c : trimmed)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    char* end = nullptr;
    // The character filter still lets malformed text through, so the end pointer decides: "1-2"
    // stops after "1" and is rejected, and "." converts nothing and leaves the pointer at the
    // start. "1e999" is consumed whole but overflows to infinity, which the finite check rejects.
    float value = std::strtof(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || !std::isfinite(value))
        return std::nullopt;
    // Out-of-range numbers are pulled to the nearest limit, not refused: "4" gives 8, "12.5" stays
    // 12.5 and "40" gives 32.
    return std::clamp(value, number_setting_min, number_setting_max);
}

// The two flags passed to field_with are masked, then autofocus. Of the paired fields, such as
// username and e-mail or PIN and its confirmation, the first alone asks for focus, so they do not
// compete for it.
InputEntity make_input(ui::App& app, input::signin_identifier) { return field_with(app, example_email, false, true); }
InputEntity make_input(ui::App& app, input::password) { return field_with(app, bullet_placeholder_8, true, false); }
InputEntity make_input(ui::App& app, input::totp_code) { return field_with(app, "000000", false, true); }
InputEntity make_input(ui::App& app, input::signup_username) { return field_with(app, "you", false, true); }
InputEntity make_input(ui::App& app, input::signup_email) { return field_with(app, example_email, false, false); }
// The caller decides about focus here, while the other fields have it fixed.
InputEntity make_input(ui::App& app, input::unlock_password, bool focus_on_first_display)
{
    return field_with(app, bullet_placeholder_8, true, focus_on_first_display);
}
InputEntity make_input(ui::App& app, input::pin) { return field_with(app, bullet_placeholder_4, true, true); }
InputEntity make_input(ui::App& app, input::pin_confirm) { return field_with(app, bullet_placeholder_4, true, false); }
InputEntity make_input(ui::App& app, input::reset_token) { return field_with(app, "", false, true); }

InputEntity make_input(ui::App& app, input::settings_a, NumberSettingField field)
{
    SingleLineInput input = new_field_input(app);
    input.placeholder = std::move(field.placeholder);
    // The handler is installed when the field commits as it is typed and has a writer; an empty
    // std::function would throw when called.
    if (!field.commit_later && field.write) {
        input.on_change = [write = std::move(field.write)](const std::string& text, ui::Window&, ui::App& a) {
            // Text that does not parse is not written, so the setting keeps its last value during
            // an edit. Numbers are clamped at each step: typing "14" into an empty field writes 8
            // for "1" and then 14.
            if (auto number = parse_number_setting(text))
                write(*number, a);
        };
    }
    // An empty value is skipped, which leaves the input as it was constructed.
    if (!field.value.empty())
        input.TextInputCore::set_text(std::move(field.value));
    return store(app, std::move(input));
}

InputEntity make_input(ui::App& app, input::settings_b, TextSettingField field)
{
    SingleLineInput input = new_field_input(app);
    input.placeholder = std::move(field.placeholder);
    if (!field.commit_later && field.write) {
        // Unlike the number field, this passes on whatever was typed, including the empty text
        // left after clearing the field.
        input.on_change = [write = std::move(field.write)](const std::string& text, ui::Window&, ui::App& a) {
            write(text, a);
        };
    }
    if (!field.value.empty()) {
        // The text must be in place before the input moves into its entity below, since the local
        // object is given up there.
        input.TextInputCore::set_text(std::move(field.value));
        (void)input.restart_blink();
    }
    return store(app, std::move(input));
}

InputEntity make_input(ui::App& app, input::settings_search, ui::EntityId settings_view)
{
    auto entity = search_field(app, "Search settings\u2026");
    entity.update(app, [&](SingleLineInput& f, auto&) {
        // The handler ignores the text and just notifies the view. It captures the view's id, not
        // an entity handle.
        f.on_change = [settings_view](const std::string&, ui::Window&, ui::App& a) { a.notify(settings_view); };
    });
    return entity;
}

InputEntity make_input(ui::App& app, input::keymap_filter, ui::EntityId settings_view)
{
    auto entity = search_field(app, "Filter actions\u2026");
    entity.update(app, [&](SingleLineInput& f, auto&) {
        // Same arrangement as the settings search: the change is signalled by id, without the
        // filter text.
        f.on_change = [settings_view](const std::string&, ui::Window&, ui::App& a) { a.notify(settings_view); };
    });
    return entity;
}

InputEntity make_input(ui::App& app, input::hosts_search) { return search_field(app, "Search hosts\u2026"); }
InputEntity make_input(ui::App& app, input::keychain_search) { return search_field(app, "Search keychain\u2026"); }
InputEntity make_input(ui::App& app, input::snippets_search) { return search_field(app, "Search snippets\u2026"); }
InputEntity make_input(ui::App& app, input::known_hosts_search)
{
    return search_field(app, "Search known hosts\u2026");
}

} // namespace vh::app
