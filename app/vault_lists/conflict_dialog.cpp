#include "app/vault_lists/conflict_dialog.h"

#include "app/components/app_button.h"
#include "app/components/confirm.h"
#include "app/components/dialog_header.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/vault_lists/dialog_creation.h"
#include "app/context/app_hosts.h"
#include "app/storage/settings_state.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/list_handlers.h"
#include "base/log.h"
#include "primitives/dialog/dialog_anchor.h"
#include "ui/div.h"
#include "ui/text.h"

#include <nlohmann/json.hpp>


namespace vh::app {

namespace {

constexpr std::string_view conflict_log_target = "vornhale::screens::app::shared";
constexpr std::string_view conflict_hint = "Keep Local overwrites remote. Keep Remote discards the local change. Duplicate Local keeps both.";
constexpr std::string_view unreadable_conflict_hint = "Keep Local overwrites remote. Keep Remote discards the local change.";

bool is_secret_key(std::string_view key)
{
    return key == "password" || key == "passphrase" || key == "private_key";
}

std::string values_font_family(ui::App& app)
{
    if (const auto* state = app.try_global<AppSettingsState>())
        return state->settings().terminal.font_family;
    return std::string(default_terminal_font_family);
}

std::string_view failure_text(ConflictResolution resolution)
{
    switch (resolution) {
    case ConflictResolution::KeepLocal: return "failed to keep local conflict: ";
    case ConflictResolution::KeepRemote: return "failed to keep remote conflict: ";
    case ConflictResolution::DuplicateLocal: return "failed to duplicate local conflict: ";
    }
    return "failed to resolve conflict: ";
}

ui::AnyElement version_panel(std::string title, std::string description, std::string value_text, ui::App& app)
{
    const ThemeColors& colours = theme_colors(app);
    Rgba muted = colours.muted_foreground;
    return ui::div()
        .flex_col()
        .flex_1()
        .gap(ui::px(6))
        .p(ui::px(12))
        .min_w(ui::px(0))
        .rounded(8)
        .border(1)
        .border_color(to_hsla(colours.border))
        .bg(to_hsla(colours.surface))
        .child(ui::div().font_weight(500).child(ui::text(std::move(title))))
        .child(ui::div().text_size(ui::rems(0.75f)).text_color(to_hsla(muted)).child(ui::text(std::move(description))))
        .child(ui::div()
                   .text_size(ui::rems(0.75f))
                   .text_color(to_hsla(muted))
                   .font_family(values_font_family(app))
                   .child(ui::text(std::move(value_text))));
}

} // namespace

void redact_secrets(json::Value& value)
{
    if (value.is_array()) {
        for (auto& element : value)
            redact_secrets(element);
        return;
    }
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (is_secret_key(it.key()))
            it.value() = "[redacted]";
        else
            redact_secrets(it.value());
    }
}

std::string conflict_version_text(const std::optional<json::Value>& value)
{
    if (!value)
        return "Deleted";
    json::Value copy = *value;
    redact_secrets(copy);
    return copy.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string remote_version_description(int64_t version)
{
    return "The synced vault snapshot at version " + std::to_string(version) + ".";
}

ConflictDialogState new_conflict_dialog_state()
{
    ConflictDialogState state;
    state.anchor_link = std::make_shared<const primitives::DialogHandle<VaultConflictDialog>>(state.dialog);
    return state;
}

bool apply_conflict_resolution(VaultContext& vault, const VaultConflictEntry& entry, ConflictResolution resolution,
                               ui::App& app)
{
    auto resolved = resolve_sync_conflict(vault, entry.item_id, resolution, true);
    if (resolved)
        return true;
    log::error(conflict_log_target, "{}{}", failure_text(resolution), resolved.error().to_string());
    AppToast toast;
    toast.kind = ToastKind::Error;
    toast.title = "Could not resolve the conflict";
    toast.message = resolved.error().message();
    show_app_toast(app, std::move(toast), app.active_window());
    return false;
}

ui::AnyElement conflict_resolve_button(const ConflictDialogState& state, const VaultConflictEntry& entry,
                                       ui::Window& window, ui::App& app)
{
    auto dialog = state.dialog;
    auto cell = state.pending_conflict;
    ui::Div look = ui::div()
                       .text_size(ui::rems(0.75f))
                       .h(ui::rems(1.5f))
                       .px(ui::rems(0.5f))
                       .rounded(6)
                       .child(ui::text("Resolve"))
                       // The press is the button's: the card under it neither counts it nor drags.
                       .on_mouse_down(ui::MouseButton::Left,
                                      [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                       .on_click([dialog, cell, entry](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           *cell = entry;
                           dialog.set_open(true, w, a);
                       });
    return app_button(with_pointer_cursor(std::move(look), app), ui::ElementId::from_location(), ButtonVariant::Primary, app)
        .render(window, app);
}

ui::AnyElement conflict_dialog_anchor(const ConflictDialogState& state)
{
    std::weak_ptr<const primitives::DialogHandle<VaultConflictDialog>> link = state.anchor_link;
    std::weak_ptr<std::optional<VaultConflictEntry>> weak_cell = state.pending_conflict;
    return primitives::DialogAnchor<VaultConflictDialog>("vault-conflict-dialog")
        .handle(state.dialog)
        .panel_style(list_dialog_panel_style(panel_width::conflict))
        .content([link, weak_cell](ui::Window&, ui::App& a) -> std::optional<ui::Entity<VaultConflictDialog>> {
            auto handle = link.lock();
            auto cell = weak_cell.lock();
            if (!handle || !cell)
                return std::nullopt;
            if (*cell)
                log::debug(conflict_log_target, "conflict dialog opened for item {}", (*cell)->item_id.to_string());
            return a.new_entity<VaultConflictDialog>([&] { return VaultConflictDialog(*handle, cell, dialog_focus_handle(a)); });
        })
        .child([](bool, primitives::DialogHandle<VaultConflictDialog>) -> ui::AnyElement { return ui::div(); });
}

ui::AnyElement VaultConflictDialog::render(ui::Window& window, ui::Context<VaultConflictDialog>& cx)
{
    ui::App& app = cx.app();
    if (!*m_pending)
        return ui::div().id("vault-conflict-empty");
    VaultConflictEntry entry = **m_pending;
    const ThemeColors& colours = theme_colors(app);

    // Where the panel gives way to the window, the hint goes above the buttons, which then keep one row.
    const bool narrow = primitives::dialog_room(window.viewport_size()).width < panel_width::conflict;

    // The scroll area may take a gutter off its content's right side, so the spacing lives on an inner row.
    ui::Div body = ui::div().w_full().child(
        ui::div()
            .flex()
            .items_start()
            .gap(ui::px(12))
            .px(ui::rems(1))
            .pb(ui::rems(1))
            .child(version_panel("Local version", "The pending local change that could not be pushed.",
                                 conflict_version_text(entry.local), app))
            .child(version_panel("Remote version", remote_version_description(entry.remote_version),
                                 entry.remote_unreadable ? std::string(unreadable_remote_text)
                                                         : conflict_version_text(entry.remote),
                                 app)));

    auto button = [&](ui::ElementId id, const char* label, ButtonVariant variant, ConflictResolution resolution) {
        auto dialog = m_dialog;
        auto look = small_button_look()
                        .child(ui::text(label))
                        .on_click([dialog, entry, resolution](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                            w.stop_propagation();
                            (void)apply_conflict_resolution(app_vault_context(a), entry, resolution, a);
                            dialog.close(a);
                        });
        return app_button(with_pointer_cursor(std::move(look), app), std::move(id), variant, app).render(window, app);
    };

    // A server copy this device cannot read can be overwritten or kept unread; a copy of the local side beside it
    // would leave the user two items of which this device shows one.
    const bool duplicate = entry.local && !entry.remote_unreadable;
    ui::Div hint = ui::div()
                       .max_w(ui::px(360))
                       .text_size(ui::rems(0.75f))
                       .text_color(to_hsla(colours.muted_foreground))
                       .child(ui::text(std::string(entry.remote_unreadable ? unreadable_conflict_hint : conflict_hint)));
    ui::Div buttons = ui::div().flex().flex_row().items_center().justify_end().gap(ui::rems(0.5f));
    if (duplicate)
        std::move(buttons).child(button(ui::ElementId::from_location(), "Duplicate Local", ButtonVariant::Outline,
                                        ConflictResolution::DuplicateLocal));
    std::move(buttons).child(button(ui::ElementId::from_location(), "Keep Remote", ButtonVariant::Outline,
                                    ConflictResolution::KeepRemote));
    std::move(buttons).child(button(ui::ElementId::from_location(), "Keep Local", ButtonVariant::Primary,
                                    ConflictResolution::KeepLocal));
    ui::Div footer = dialog_footer(app);
    if (narrow)
        std::move(footer).flex_col().items_stretch().child(std::move(hint)).child(std::move(buttons));
    else
        std::move(footer).child(std::move(hint).flex_1()).child(std::move(buttons));

    return ui::div()
        .id("vault-conflict-dialog-content")
        .w_full()
        .track_focus(m_focus)
        .text_color(to_hsla(colours.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("alert-triangle", with_alpha(colours.yellow, 0.25f), colours.yellow, "Resolve vault conflict",
                             "Choose which version should continue syncing.", app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(body), m_scroll, window, app))
        .child(std::move(footer));
}

} // namespace vh::app
