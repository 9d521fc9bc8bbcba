#include "app/ssh_view/companion_prompt_dialog.h"

#include "app/components/app_button.h"
#include "app/components/dialog_header.h"
#include "app/components/theme_access.h"
#include "app/context/app_hosts.h"
#include "app/vault/vault_store.h"
#include "app/vault_lists/host_key_prompt_dialog.h"
#include "base/log.h"
#include "ui/text.h"

namespace vh::app {

namespace {

constexpr std::string_view log_target = "vornhale::components::ssh::view";

ui::AnyElement detail(std::string label, std::string value, const ThemeColors& colours)
{
    return ui::div()
        .flex()
        .flex_row()
        .justify_between()
        .gap(ui::rems(1))
        .text_size(ui::rems(0.8125f))
        .child(ui::div().text_color(to_hsla(colours.muted_foreground)).child(ui::text(std::move(label))))
        .child(ui::div().font_family("JetBrainsMono Nerd Font").child(ui::text(std::move(value))));
}

} // namespace

std::optional<CompanionPrompt> companion_prompt_from_state(const SshConnectionState& state)
{
    if (auto* s = std::get_if<ssh_state::CompanionInstallOffer>(&state))
        return CompanionPrompt { CompanionPrompt::Kind::InstallOffer, {}, s->required_version, std::nullopt };
    if (auto* s = std::get_if<ssh_state::CompanionInstallFailed>(&state))
        return CompanionPrompt { CompanionPrompt::Kind::InstallFailed, s->error, s->required_version, std::nullopt };
    if (auto* s = std::get_if<ssh_state::CompanionUpdateFailed>(&state))
        return CompanionPrompt { CompanionPrompt::Kind::UpdateFailed, s->error, s->required_version,
                                 s->installed_version };
    return std::nullopt;
}

CompanionPromptTexts companion_prompt_texts(const CompanionPrompt& prompt, std::string_view host_label)
{
    std::string host = host_key_host_label(host_label);
    switch (prompt.kind) {
    case CompanionPrompt::Kind::InstallOffer:
        return { "Install Shell Companion",
                 "Install Vornhale Shell Companion on " + host
                     + " to enable prompt markers, cwd reporting, and autocomplete context. It installs under "
                       "~/.vornhale and adds guarded shell startup hooks.",
                 "Install" };
    case CompanionPrompt::Kind::InstallFailed:
        return { "Shell Companion Install Failed",
                 "Vornhale could not install Shell Companion on " + host
                     + ". You can retry installation or start a normal SSH shell without rich integration.",
                 "Retry" };
    case CompanionPrompt::Kind::UpdateFailed:
        break;
    }
    return { "Shell Companion Update Failed",
             "Vornhale could not update Shell Companion on " + host
                 + ". You can retry the update or start a normal SSH shell with the current remote setup.",
             "Retry" };
}

CompanionPromptDialog::CompanionPromptDialog(CompanionPrompt prompt, std::string host_label,
                                             std::optional<Uuid> host_id, std::optional<Sender<uint8_t>> decisions,
                                             std::shared_ptr<bool> answered, CompanionDialogHandle handle,
                                             ui::FocusHandle focus)
    : m_prompt(std::move(prompt)), m_host_label(std::move(host_label)), m_host_id(host_id),
      m_decisions(std::move(decisions)), m_answered(std::move(answered)), m_handle(std::move(handle)),
      m_focus(std::move(focus))
{
}

void CompanionPromptDialog::answer(CompanionDecision decision, ui::App& app)
{
    if (*m_answered)
        return;
    if (decision == CompanionDecision::NeverAsk && m_host_id)
        persist_companion_prompt_preference(*m_host_id, app);
    if (m_decisions)
        (void)m_decisions->send(static_cast<uint8_t>(decision));
    *m_answered = true;
    m_handle.close(app);
}

ui::AnyElement CompanionPromptDialog::render(ui::Window& window, ui::Context<CompanionPromptDialog>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    CompanionPromptTexts texts = companion_prompt_texts(m_prompt, m_host_label);
    auto body = ui::div().flex().flex_col().gap(ui::rems(0.75f)).px(ui::rems(1));
    if (m_prompt.kind != CompanionPrompt::Kind::InstallOffer)
        std::move(body).child(ui::div()
                                  .id("companion-error")
                                  .p(ui::rems(0.625f))
                                  .rounded(8)
                                  .border(1)
                                  .border_color(to_hsla(with_alpha(colours.red, 0.4f)))
                                  .bg(to_hsla(with_alpha(colours.red, 0.1f)))
                                  .text_size(ui::rems(0.8125f))
                                  .text_color(to_hsla(colours.red))
                                  .font_family("JetBrainsMono Nerd Font")
                                  .child(ui::text(m_prompt.error)));
    auto rows = ui::div().flex().flex_col().gap(ui::rems(0.375f));
    std::move(rows).child(detail("Install Path", "~/.vornhale", colours));
    std::move(rows).child(detail("Required Version", m_prompt.required_version, colours));
    if (m_prompt.installed_version)
        std::move(rows).child(detail("Installed Version", *m_prompt.installed_version, colours));
    std::move(body).child(std::move(rows));

    auto self = cx.weak_entity();
    auto button = [&](const char* id, std::string text, ButtonVariant variant, CompanionDecision decision) {
        auto look = small_button_look()
                        .on_click([self, decision](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                            w.stop_propagation();
                            if (auto view = self.upgrade())
                                view->update(a, [&](CompanionPromptDialog& d, auto&) { d.answer(decision, a); });
                        })
                        .child(ui::text(std::move(text)));
        return app_button(with_pointer_cursor(std::move(look), app), id, variant, app).render(window, app);
    };
    return ui::div()
        .id("companion-prompt")
        .text_color(to_hsla(colours.foreground))
        .track_focus(m_focus)
        .flex()
        .flex_col()
        .gap(ui::rems(1))
        .child(dialog_header("square-terminal", colours.surface, colours.foreground, texts.title, texts.description, app)
                   .items_start())
        .child(std::move(body))
        .child(ui::div()
                   .flex()
                   .flex_row()
                   .justify_end()
                   .gap(ui::rems(0.5f))
                   .px(ui::rems(1))
                   .pb(ui::rems(1))
                   .child(button("companion-continue", "Continue without", ButtonVariant::Outline,
                                 CompanionDecision::ContinueWithout))
                   .child(button("companion-never", "Never ask again", ButtonVariant::Outline,
                                 CompanionDecision::NeverAsk))
                   .child(button("companion-install", texts.primary_label, ButtonVariant::Primary,
                                 CompanionDecision::Install)));
}

Result<void> save_companion_prompt_preference(VaultContext& context, const Uuid& host_id)
{
    for (const auto& entry : context.items().hosts()) {
        if (entry.id != host_id)
            continue;
        SshHost host = entry.record;
        host.companion_prompt_policy = SshCompanionPromptPolicy::Never;
        std::vector<VaultItemWrite> batch { { VaultItemWrite::Upsert { VaultItemKind::SshHost, entry.id,
                                                                       json::to_value(host) } } };
        return write_vault_item(context, batch);
    }
    return ok();
}

void persist_companion_prompt_preference(const Uuid& host_id, ui::App& app)
{
    auto* g = app.try_global<AppVaultContext>();
    if (!g || !g->context)
        return;
    if (auto saved = save_companion_prompt_preference(*g->context, host_id); !saved.has_value())
        log::error(log_target, "failed to persist SSH companion prompt preference: {}", saved.error().to_string());
}

} // namespace vh::app
