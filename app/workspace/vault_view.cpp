/*
 * Draws the vault sidebar beside one section's view and swaps that view when a section is picked.
 * A section is known by its index, which must mean the same in the table here, in the installed
 * constructors and in the active selection. Next to the view the class remembers the vault it was
 * made for; parking hands both out and leaves a replacement tied to no vault, and restoring puts
 * them back. Each change ends with a notify so that the sidebar and the content are drawn again
 * together.
 */
#include "app/workspace/vault_view.h"

#include "app/components/app_button.h"
#include "app/components/theme_access.h"
#include "app/context/workspace_views.h"
#include "app/storage/settings_state.h"
#include "app/vault/vault_access.h"
#include "app/vault/vault_context.h"
#include "primitives/icon/icon.h"
#include "ui/div.h"
#include "ui/text.h"

#include <algorithm>

namespace vh::app {

namespace {

std::string terminal_font_family(ui::App& app)
{
    // The user's terminal font, or the built-in default while no settings state is installed.
    if (const auto* state = app.try_global<AppSettingsState>())
        return state->settings().terminal.font_family;
    return std::string(default_terminal_font_family);
}

// The index is not checked here: callers pass zero, an index already tested, or the active
// section.
ui::AnyView new_section_view(size_t index, ui::Window& window, ui::App& app)
{
    return construct_workspace_view(workspace_view_constructors(app).sections[index], window, app);
}

} // namespace

const std::array<VaultSection, 4>& vault_sections()
{
    // Built on the first call and shared from then on, so references to its entries stay valid.
    // The order is part of the contract: moving a row without moving its constructor would open
    // the wrong view under a label.
    static const std::array<VaultSection, 4> sections {
        VaultSection { "Hosts", "server", { VaultItemKind::SshHost, VaultItemKind::SshHostGroup } },
        VaultSection { "Known hosts", "archive-bookmark", { VaultItemKind::SshKnownHost } },
        VaultSection { "Keychain", "id-badge", { VaultItemKind::SshIdentity, VaultItemKind::SshKey } },
        VaultSection { "Snippets", "brackets-curly", { VaultItemKind::Snippet, VaultItemKind::SnippetPackage } },
    };
    return sections;
}

// Conflicts are counted per entry: with one on an SshKey, one on an SshIdentity and one on a
// Snippet, Keychain gives 2, Snippets 1 and Hosts 0.
size_t section_conflict_count(const VaultSection& section, const VaultConflicts& conflicts)
{
    return size_t(std::count_if(conflicts.entries.begin(), conflicts.entries.end(), [&](const VaultConflictEntry& e) {
        return std::find(section.kinds.begin(), section.kinds.end(), e.kind) != section.kinds.end();
    }));
}

// The vault is recorded along with the first view, so that view can be parked without any
// selection before it. The subscription redraws the badges whenever the conflicts change, and ends
// with this object.
VaultView::VaultView(ui::Window& window, ui::Context<VaultView>& cx)
    : m_section_view(new_section_view(0, window, cx.app()))
    , m_section_vault(open_vault_id(cx.app()))
    , m_conflicts_subscription(cx.observe_global<VaultConflicts>([](VaultView&, ui::Context<VaultView>& c) { c.notify(); }))
{
}

void VaultView::select_section(size_t index, ui::Window& window, ui::Context<VaultView>& cx)
{
    // An index past the end is ignored and the present view stays.
    if (index >= vault_sections().size())
        return;
    m_section_view = new_section_view(index, window, cx.app());
    // Recorded anew on each selection: after a park this is what ties the view to a vault again
    // and lets the next park succeed.
    m_section_vault = open_vault_id(cx.app());
    m_active_section = index;
    cx.notify();
}

std::optional<ParkedVaultSection> VaultView::park_section(ui::Window& window, ui::Context<VaultView>& cx)
{
    // A second park in a row ends here, so the replacement view is never handed out as if it were
    // an account's own.
    if (!m_section_vault)
        return std::nullopt;
    // The view is moved out while the index and vault are copied, as the index is still needed to
    // build the replacement. Until the next line assigns one, the member holds a moved-from view
    // that must not be drawn.
    ParkedVaultSection parked { std::move(m_section_view), m_active_section, m_section_vault };
    m_section_view = new_section_view(m_active_section, window, cx.app());
    m_section_vault.reset();
    cx.notify();
    return parked;
}

// Builds nothing: the parked view returns with its state, and the view shown meanwhile is
// released. Index and vault must come back with it, or the sidebar would mark another section and
// a later park would go wrong.
void VaultView::restore_section(ParkedVaultSection parked, ui::Context<VaultView>& cx)
{
    m_section_view = std::move(parked.view);
    m_active_section = parked.index;
    m_section_vault = parked.vault_id;
    cx.notify();
}

ui::AnyElement VaultView::render(ui::Window& window, ui::Context<VaultView>& cx)
{
    ui::App& app = cx.app();
    const ThemeColors& colours = theme_colors(app);
    // The comparison is strict, so a window exactly 650 wide still gets the narrow sidebar with
    // icons alone.
    bool wide = window.viewport_size().width > vault_sidebar_wide_above;
    const VaultConflicts* conflicts = app.try_global<VaultConflicts>();
    // The click handlers hold the view weakly; a click that arrives after it is gone does nothing.
    ui::WeakEntity<VaultView> self = cx.weak_entity();

    std::vector<ui::AnyElement> entries;
    for (size_t i = 0; i < vault_sections().size(); ++i) {
        const VaultSection& section = vault_sections()[i];
        bool selected = i == m_active_section;
        // Without a conflicts global every count is zero and no badge is drawn.
        size_t count = conflicts ? section_conflict_count(section, *conflicts) : 0;
        ui::Hsla icon_colour = to_hsla(selected ? colours.foreground : colours.muted_foreground);
        ui::Div entry = ui::div()
                            .id(ui::ElementId("sidebar-tab", int64_t(i)))
                            .flex()
                            .items_center()
                            .gap(ui::px(10))
                            .px(ui::px(10))
                            .py(ui::px(7))
                            .rounded(6)
                            .text_size(ui::rems(0.875f))
                            .child(primitives::icon(section.icon, ui::rems(1.25f), icon_colour));
        if (wide)
            std::move(entry).child(ui::div().flex_1().whitespace_nowrap().child(ui::text(std::string(section.label))));
        // Outside the width test on purpose of layout: the badge also shows in the narrow sidebar.
        if (count > 0)
            std::move(entry).child(ui::div()
                                               .id(ui::ElementId("sidebar-badge", int64_t(i)))
                                               .flex()
                                               .items_center()
                                               .gap(ui::px(3))
                                               .text_size(ui::rems(0.75f))
                                               .child(primitives::icon("alert-triangle", ui::rems(0.75f),
                                                                       to_hsla(colours.yellow)))
                                               .child(ui::div()
                                                          .font_weight(500)
                                                          .text_color(to_hsla(colours.yellow))
                                                          .child(ui::text(std::to_string(count)))));
        // The selected entry has a fixed background and no hover effect; the others take a copy of
        // the colours, as hover styling is applied later.
        if (selected)
            std::move(entry).bg(to_hsla(colours.surface_strong));
        else
            std::move(entry).hover([c = colours](ui::Refinement s) { return std::move(s).bg(to_hsla(c.hover_overlay)); });
        std::move(entry).on_click([self, i](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            (void)self.update(a, [&](VaultView& v, ui::Context<VaultView>& c) { v.select_section(i, w, c); });
        });
        entries.push_back(with_pointer_cursor(std::move(entry), app));
    }

    ui::Div sidebar = ui::div()
                          .id("vault-sidebar")
                          .flex_col()
                          .flex_shrink_0()
                          .h_full()
                          .p(ui::px(8))
                          .gap(ui::px(2))
                          .border_r(1)
                          .border_color(to_hsla(colours.border))
                          .children(std::move(entries));
    if (wide) {
        std::move(sidebar).w(ui::rems(14));
        // The empty growing element takes up the spare height and pushes the footer to the bottom.
        std::move(sidebar).child(ui::div().flex_1()).child(
            ui::div()
                .id("vault-sidebar-footer")
                .flex()
                .items_center()
                .gap(ui::px(6))
                .px(ui::px(10))
                .py(ui::px(6))
                .child(ui::div().font_weight(500).text_size(ui::rems(0.875f)).child(ui::text("Vornhale")))
                .child(ui::div()
                           .text_size(ui::rems(0.75f))
                           .text_color(to_hsla(colours.muted_foreground))
                           .font_family(terminal_font_family(app))
                           .child(ui::text("v0.1.3"))));
    }
    // The zero minimum width lets the section shrink below its content's natural width, so wide
    // content cannot push the row past the window.
    return ui::div()
        .id("vault-view")
        .flex()
        .size_full()
        .child(std::move(sidebar))
        .child(ui::div().id("vault-section").flex_1().h_full().min_w(ui::px(0)).child(ui::view_element(m_section_view)));
}

} // namespace vh::app
