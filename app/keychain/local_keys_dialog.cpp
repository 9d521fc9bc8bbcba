#include "app/keychain/local_keys_dialog.h"

#include "app/components/app_button.h"
#include "app/components/confirm.h"
#include "app/components/controls.h"
#include "app/components/dialog_header.h"
#include "app/components/scroll_lists.h"
#include "app/components/theme_access.h"
#include "app/components/toast_card.h"
#include "app/context/app_hosts.h"
#include "app/storage/settings_state.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/dialog_chrome.h"
#include "app/vault_lists/row_data.h"
#include "base/log.h"
#include "terminal_ui/text/text_utils.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

namespace {

std::string plural(size_t count) { return count == 1 ? "" : "s"; }

std::string source_text()
{
    auto dir = local_ssh_directory();
    return dir ? display_local_path(*dir) : std::string("~/.ssh");
}

ui::AnyElement candidate_card(const LocalKeyCandidate& candidate, ui::Window& window, ui::App& app)
{
    const ThemeColors& c = theme_colors(app);
    std::string fingerprint = term_ui::trim(candidate.key.fingerprint).empty() ? std::string("Fingerprint unavailable")
                                                                               : candidate.key.fingerprint;
    ui::Hsla muted = to_hsla(c.muted_foreground);
    return ui::div()
        .flex_col()
        .gap(ui::rems(0.5f))
        .p(ui::rems(0.5f))
        .rounded(8)
        .border(1)
        .border_color(to_hsla(c.border))
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .items_center()
                   .gap(ui::rems(0.5f))
                   .child(ui::div().flex_1().min_w(ui::px(0)).truncate().text_size(ui::rems(0.875f)).child(
                       ui::text(candidate.file_name)))
                   .child(Badge {}.child(ui::text(std::string(key_type_label(candidate.key.key_type)))).render(window, app)))
        .child(ui::div()
                   .flex_col()
                   .gap(ui::rems(0.125f))
                   .p(ui::rems(0.5f))
                   .rounded(6)
                   .bg(to_hsla(c.surface))
                   .child(ui::div().text_size(ui::rems(0.75f)).text_color(muted).child(ui::text("Fingerprint")))
                   .child(ui::div()
                              .text_size(ui::rems(0.75f))
                              .font_family(app_settings(app).terminal.font_family)
                              .child(ui::text(std::move(fingerprint)))));
}

} // namespace

std::string local_keys_import_title(size_t count)
{
    return "Import " + std::to_string(count) + " SSH key" + plural(count);
}

LocalSshKeysImportDialog::LocalSshKeysImportDialog(primitives::DialogHandle<LocalSshKeysImportDialog> dialog,
                                                   std::vector<LocalKeyCandidate> candidates, ui::App& app)
    : m_dialog(std::move(dialog)), m_candidates(std::move(candidates)), m_focus(dialog_focus_handle(app))
{
}

void LocalSshKeysImportDialog::import(ui::Window& window, ui::App& app)
{
    std::vector<VaultItemWrite> batch;
    batch.reserve(m_candidates.size());
    for (const auto& candidate : m_candidates)
        batch.push_back({ VaultItemWrite::Upsert { VaultItemKind::SshKey, std::nullopt, to_json(candidate.key) } });
    size_t count = m_candidates.size();
    AppToast toast;
    if (auto written = write_vault_item(app_vault_context(app), batch); !written) {
        log::error("vornhale::screens::app::keychain::import_dialog", "failed to import local SSH keys: {}",
                   written.error().to_string());
        toast.kind = ToastKind::Error;
        toast.title = "SSH key import failed";
        toast.message = written.error().message();
        (void)show_app_toast(app, std::move(toast), &window);
        return;
    }
    toast.kind = ToastKind::Success;
    toast.title = "SSH keys imported";
    toast.message = "Imported " + std::to_string(count) + " SSH key" + plural(count) + ".";
    (void)show_app_toast(app, std::move(toast), &window);
    m_dialog.close(app);
}

ui::AnyElement LocalSshKeysImportDialog::render(ui::Window& window, ui::Context<LocalSshKeysImportDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& c = theme_colors(app);
    std::string title = local_keys_import_title(m_candidates.size());
    auto self = cx.weak_entity();

    ui::Div list = ui::div().flex_col().gap(ui::rems(0.5f)).px(ui::rems(1)).pb(ui::rems(1)).w_full();
    for (const auto& candidate : m_candidates)
        std::move(list).child(candidate_card(candidate, window, app));

    ui::Div footer = dialog_footer_with_buttons(
        { .cancel_id = "local-keys-cancel",
          .on_cancel = [dialog = m_dialog](ui::Window&, ui::App& a) { dialog.close(a); },
          .primary_id = "local-keys-import",
          .primary_label = title,
          .on_primary = [self](ui::Window& w, ui::App& a) {
              (void)self.update(a, [&](LocalSshKeysImportDialog& d, auto&) { d.import(w, a); });
          } },
        window, app);

    return ui::div()
        .id("local-keys-import-content")
        .track_focus(m_focus)
        .text_color(to_hsla(c.foreground))
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("import", with_alpha(c.foreground, 0.175f), c.foreground, title,
                             "Review the local private keys that will be added to your keychain from " + source_text() + ".",
                             app))
        .child(dialog_scroll_body("dialog-scroll-content", std::move(list), m_scroll, window, app))
        .child(std::move(footer));
}

ui::Entity<LocalSshKeysImportDialog> new_local_keys_import_dialog(
    primitives::DialogHandle<LocalSshKeysImportDialog> dialog, std::vector<LocalKeyCandidate> candidates, ui::Window&,
    ui::App& app)
{
    return app.new_entity<LocalSshKeysImportDialog>(
        [&] { return LocalSshKeysImportDialog(std::move(dialog), std::move(candidates), app); });
}

} // namespace vh::app
