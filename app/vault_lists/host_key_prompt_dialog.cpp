/*
 * Asks the user whether to accept a server's host key and passes the answer to the waiting session
 * as one byte. A button click sends the decision, stores the key if asked to, marks the shared
 * answered cell and closes the dialog. The close handler reads that same cell: a close without a
 * button sends a rejection, so the session still gets an answer. Storing collapses matching vault
 * entries into one, and a failed write reaches the user as a toast.
 */
#include "app/vault_lists/host_key_prompt_dialog.h"

#include "app/vault_lists/row_data.h"

#include "app/components/app_button.h"
#include "app/components/dialog_header.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/context/app_hosts.h"
#include "app/ssh/host_auth.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault/vault_store.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "ui/text.h"

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::screens::app::hosts::host_key_dialog";

// A fingerprint in two unbreakable halves side by side: one line where it fits, else two lines of equal length,
// never a few characters alone on the second.
ui::AnyElement fingerprint_text(const std::string& value)
{
    // Rounding up gives the first half the odd character: 47 characters split into 24 and 23, 50
    // into 25 and 25. An empty value gives two empty halves.
    size_t half = (value.size() + 1) / 2;
    return ui::div()
        .flex()
        .flex_row()
        .flex_wrap()
        .child(ui::div().whitespace_nowrap().child(ui::text(value.substr(0, half))))
        .child(ui::div().whitespace_nowrap().child(ui::text(value.substr(half))));
}

// The label is part of the element id, so rows in one dialog need different labels. The id is
// built before the label is moved into its text further down the chain.
ui::AnyElement detail_row(std::string label, ui::AnyElement value, const ThemeColors& colours)
{
    return ui::div()
        .id(ui::ElementId("host-key-detail-" + label))
        .flex()
        .flex_col()
        .gap(ui::rems(0.25f))
        .child(ui::div()
                   .text_size(ui::rems(0.75f))
                   .text_color(to_hsla(colours.muted_foreground))
                   .child(ui::text(std::move(label))))
        .child(ui::div()
                   .px(ui::rems(0.5f))
                   .py(ui::rems(0.375f))
                   .rounded(6)
                   .bg(to_hsla(colours.surface))
                   .border(1)
                   .border_color(to_hsla(colours.border))
                   .text_size(ui::rems(0.8125f))
                   .font_family("JetBrainsMono Nerd Font")
                   .child(std::move(value)));
}

} // namespace

std::string host_key_host_label(std::string_view name) { return truncate_with_ellipsis(name, 48); }

primitives::StyleHook host_key_dialog_panel_style()
{
    // The themed style is captured when the hook is made and applied first, so the fixed width set
    // afterwards wins over any width the theme sets. A missing or empty themed hook leaves only
    // the width.
    return [previous = primitives::themed_panel_style()](ui::StyleRefinement r, ui::App& a) {
        if (previous && *previous)
            r = (*previous)(std::move(r), a);
        r.width = ui::px(440);
        return r;
    };
}

HostKeyPromptDialog::HostKeyPromptDialog(HostKeyQuestion question, HostKeyTarget target,
                                         std::shared_ptr<bool> answered, std::optional<Sender<uint8_t>> decisions,
                                         HostKeyDialogHandle handle, ui::FocusHandle focus)
    : m_question(std::move(question)), m_target(std::move(target)), m_answered(std::move(answered)),
      m_decisions(std::move(decisions)), m_handle(std::move(handle)), m_focus(std::move(focus))
{
}

void HostKeyPromptDialog::answer(HostKeyDecision decision, ui::App& app)
{
    // The cell is shared with the opener, so this also stops a second click that arrives while the
    // dialog is closing.
    if (*m_answered)
        return;
    // The answer goes first, so the session does not wait for the vault.
    if (m_decisions)
        (void)m_decisions->send(static_cast<uint8_t>(decision));
    // Accept Once and Reject only send their byte; nothing is written to the vault for them. The
    // key is stored under the hostname the session connected to, not under the address text shown
    // in the dialog.
    if (decision == HostKeyDecision::AcceptAndSave)
        host_key_dialog_trust(app, m_target.hostname, m_target.port, m_question.key_type, m_question.fingerprint);
    *m_answered = true;
    // Closing comes after the cell is set. If it came first, a close handler running at once would
    // find the question unanswered and send Reject after the real answer.
    m_handle.close(app);
}

ui::AnyElement HostKeyPromptDialog::render(ui::Window& window, ui::Context<HostKeyPromptDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    std::string label = host_key_host_label(m_target.name);
    // One flag picks the wording, colours, rows and buttons. It is true exactly when an expected
    // fingerprint is present, which is what makes reading that optional for the "Expected" row
    // valid.
    const bool is_changed = changed();
    std::string title = is_changed ? "Host Key Changed" : "Verify Host Fingerprint";
    std::string description = is_changed
        ? "The host key for " + label + " \u2014 " + m_target.address
            + " no longer matches your vault. Verify the new fingerprint before replacing."
        : "The authenticity of host " + label + " \u2014 " + m_target.address
            + " can't be established. Are you sure you wish to connect?";
    Rgba icon_colour = is_changed ? colours.red : colours.yellow;
    Rgba badge = is_changed ? with_alpha(icon_colour, 0.15f) : colours.surface;

    // The builder steps change the element in place, which is why rows is moved from repeatedly
    // and still used afterwards.
    ui::Div rows = ui::div().flex().flex_col().gap(ui::rems(0.75f)).px(ui::rems(1));
    std::move(rows).child(detail_row("Key Type", ui::text(m_question.key_type), colours));
    if (is_changed)
        std::move(rows).child(detail_row("Expected", fingerprint_text(*m_question.expected_fingerprint), colours));
    std::move(rows).child(
        detail_row(is_changed ? "Presented" : "Fingerprint", fingerprint_text(m_question.fingerprint), colours));

    // The buttons hold a weak reference, so their handlers do not keep the view alive. A click
    // that comes after the view is gone finds nothing to upgrade and does nothing.
    auto self = cx.weak_entity();
    // This lambda may capture by reference because it runs only during render. The click handler
    // inside it outlives render, so it takes its own copies of the weak reference and the
    // decision.
    auto button = [&](const char* id, std::string text, ButtonVariant variant, HostKeyDecision decision) {
        auto look = small_button_look()
                        .on_click([self, decision](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                            w.stop_propagation();
                            if (auto view = self.upgrade())
                                view->update(a, [&](HostKeyPromptDialog& d, auto&) { d.answer(decision, a); });
                        })
                        .child(ui::text(std::move(text)));
        return app_button(with_pointer_cursor(std::move(look), app), id, variant, app).render(window, app);
    };
    ui::Div footer = dialog_footer(app);
    // A changed key can only be rejected or replace the stored one; there is no one-time
    // acceptance. The filled destructive look moves with the case: it marks Replace for a changed
    // key and Reject for an unknown one.
    if (is_changed) {
        std::move(footer)
            .child(button("host-key-reject", "Reject", ButtonVariant::Outline, HostKeyDecision::Reject))
            .child(button("host-key-replace", "Replace Known Host", ButtonVariant::Destructive,
                          HostKeyDecision::AcceptAndSave));
    } else {
        std::move(footer)
            .child(button("host-key-reject", "Reject", ButtonVariant::Destructive, HostKeyDecision::Reject))
            .child(button("host-key-accept-once", "Accept Once", ButtonVariant::Outline, HostKeyDecision::AcceptOnce))
            .child(button("host-key-accept-save", "Accept & Save", ButtonVariant::Primary,
                          HostKeyDecision::AcceptAndSave));
    }
    return ui::div()
        .id("host-key-prompt")
        .text_color(to_hsla(colours.foreground))
        .track_focus(m_focus)
        .flex()
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header(is_changed ? "shield-alert" : "shield-key", badge, icon_colour, std::move(title),
                             std::move(description), app)
                   .items_start())
        // The header and the buttons stay; the rows scroll between them in a window too short for all.
        .child(dialog_scroll_body("dialog-scroll-content", std::move(rows), m_scroll, window, app))
        .child(std::move(footer));
}

Result<void> save_known_host(VaultContext& context, std::string_view hostname, uint16_t port,
                             std::string_view key_type, std::string_view fingerprint)
{
    // The key type is stored in canonical form, while the loop below compares with a looser match,
    // so entries saved under another name of the same type are still found.
    SshKnownHost record { std::string(hostname), port, canonical_host_key_type(key_type), std::string(fingerprint) };
    std::optional<Uuid> keep;
    std::vector<VaultItemWrite> batch;
    // Every entry is visited even after a match, since duplicates may follow. Hostname and port
    // must be equal exactly: a key stored for port 22 is untouched when one for port 2222 is
    // saved.
    for (const auto& entry : context.items().known_hosts()) {
        const SshKnownHost& k = entry.record;
        if (k.hostname != hostname || k.port != port || !host_key_types_match(k.key_type, key_type))
            continue;
        if (!keep)
            keep = entry.id; // overwritten in place: "Replace Known Host" keeps the item
        else // an older key of the same host and type would stay trusted
            batch.push_back({ VaultItemWrite::Delete { VaultItemKind::SshKnownHost, entry.id } });
    }
    // The upsert goes in front of the deletes collected above. With three matches A, B and C the
    // batch is upsert A, delete B, delete C; with no match it is a single upsert without an id.
    batch.insert(batch.begin(), { VaultItemWrite::Upsert { VaultItemKind::SshKnownHost, keep, json::to_value(record) } });
    return write_vault_item(context, batch);
}

void host_key_dialog_trust(ui::App& app, std::string_view hostname, uint16_t port, std::string_view key_type,
                           std::string_view fingerprint)
{
    // Starting from a failure sends a missing vault global or an empty context down the same log
    // and toast path as a failed write.
    Result<void> saved = fail("the vault is not open");
    if (auto* g = app.try_global<AppVaultContext>(); g && g->context)
        saved = save_known_host(*g->context, hostname, port, key_type, fingerprint);
    if (saved.has_value())
        return;
    log::error(log_target, "failed to save known host: {}", saved.error().to_string());
    AppToast toast;
    toast.kind = ToastKind::Error;
    toast.title = "Failed to save known host";
    toast.message = saved.error().to_string();
    (void)show_app_toast(app, std::move(toast), app.active_window());
}

void host_key_dialog_dismissed(const std::shared_ptr<bool>& answered, std::optional<Sender<uint8_t>>& decisions)
{
    // This covers closes that no button caused. Without the rejection the session would go on
    // waiting for its byte. The cell is cleared only after this test, because the opener reuses it
    // and a leftover true would make the next dialog ignore its buttons.
    if (!*answered && decisions)
        (void)decisions->send(static_cast<uint8_t>(HostKeyDecision::Reject));
    *answered = false;
}

} // namespace vh::app
