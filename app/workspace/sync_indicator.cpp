/*
 * Draws the title bar pill that shows sync state and vault name, and redraws it when either global
 * changes. Two observers ask for a new render; the status observer also logs the status line when
 * its text differs from the last one logged. Rendering reads both globals afresh, so the observers
 * pass no data to it.
 */
#include "app/workspace/sync_indicator.h"

#include "app/components/form_elements.h"
#include "app/components/theme_access.h"
#include "app/vault/vault_context.h"
#include "app/workspace/titlebar_pill.h"
#include "base/log.h"
#include "primitives/icon/icon.h"
#include "primitives/overlay/tooltip_view.h"
#include "ui/div.h"
#include "ui/text.h"

namespace vh::app {

SyncIndicator::SyncIndicator(ui::Context<SyncIndicator>& cx)
    : m_status_subscription(cx.observe_global<SyncStatus>([](SyncIndicator& self, ui::Context<SyncIndicator>& c) {
          // Each state the indicator takes is logged once: what a real-window check outside the program can wait on.
          const SyncStatus* status = c.app().try_global<SyncStatus>();
          // A missing status counts as empty text, which is also what m_logged starts as, so
          // nothing is logged until a status with text arrives.
          std::string shown = status ? status->text() : std::string();
          // Compares with the last logged line only: texts A, A, B, A give three log lines.
          if (shown != self.m_logged) {
              log::debug("vornhale::screens::app::sync_indicator", "sync indicator: {}", shown);
              self.m_logged = std::move(shown);
          }
          // Outside the text check, because the state or its icon can change while the text stays
          // the same.
          c.notify();
      }))
    , m_vault_subscription(cx.observe_global<Vault>([](SyncIndicator&, ui::Context<SyncIndicator>& c) { c.notify(); }))
{
}

ui::AnyElement SyncIndicator::render(ui::Window&, ui::Context<SyncIndicator>& cx)
{
    ui::App& app = cx.app();
    const SyncStatus* status = app.try_global<SyncStatus>();
    const Vault* vault = app.try_global<Vault>();
    // Either global may be absent, so both pointers are checked before use; the empty div keeps
    // the pill's element id.
    if (!status || !vault)
        return ui::div().id("sync-indicator");
    std::string name = vault->name;
    const ThemeColors& colours = theme_colors(app);
    ui::Length size = ui::rems(0.875f);
    ui::AnyElement lead;
    // There is no default case: a state added to the enum without a case here would leave the lead
    // element empty.
    switch (status->state) {
    case SyncStatus::State::Syncing: lead = loading_spinner(app, SpinnerLook { size, std::nullopt, std::nullopt }); break;
    case SyncStatus::State::Synced: lead = primitives::icon("shield-check", size, to_hsla(colours.green)); break;
    case SyncStatus::State::Conflicts: lead = primitives::icon("alert-triangle", size, to_hsla(colours.yellow)); break;
    case SyncStatus::State::Unreachable:
        lead = primitives::icon("cloud-slash", size, to_hsla(colours.muted_foreground));
        break;
    case SyncStatus::State::Error: lead = primitives::icon("alert-circle", size, to_hsla(colours.red)); break;
    }
    return titlebar_pill(app)
        .id("sync-indicator")
        .child(ui::div()
                   .id(std::string(sync_indicator_icon_id))
                   .flex()
                   .items_center()
                   .tooltip(primitives::text_tooltip(status->text()))
                   .child(std::move(lead)))
        .child(ui::div().text_size(ui::rems(0.875f)).font_weight(400).whitespace_nowrap().child(ui::text(std::move(name))));
}

} // namespace vh::app
