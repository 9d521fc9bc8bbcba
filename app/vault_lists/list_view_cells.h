// What every vault list view keeps the same way: the card under the pointer (only that card shows its actions),
// the open group or package, and whether a change of the vault, its conflicts or the theme has made the rows the
// view worked out stale. The cells are shared with the closures of the cards the view draws.
#pragma once

#include "app/storage/settings.h"
#include "app/theme/app_theme.h"
#include "app/vault/vault_context.h"
#include "app/vault/vault_items.h"
#include "primitives/select/select_state.h"
#include "primitives/text/single_line_input.h"
#include "ui/app.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vh::app {

class ListViewCells {
public:
    // Redraws the view on a change of its search or sort input, and also marks its rows stale on a change of the
    // vault's items or conflicts and, with `theme`, of the theme (the rows hold its colours).
    template<typename V>
    void watch(ui::Context<V>& cx, const ui::Entity<primitives::SingleLineInput>& search,
               const ui::Entity<primitives::SelectState<SortMode>>& sort, bool theme)
    {
        auto stale = [cell = m_stale](V&, ui::Context<V>& c) {
            *cell = true;
            c.notify();
        };
        m_subscriptions.push_back(cx.template observe_global<VaultItems>(stale));
        m_subscriptions.push_back(cx.template observe_global<VaultConflicts>(stale));
        if (theme)
            m_subscriptions.push_back(cx.template observe_global<AppTheme>(stale));
        m_subscriptions.push_back(cx.observe(search, [](V&, auto, ui::Context<V>& c) { c.notify(); }));
        m_subscriptions.push_back(cx.observe(sort, [](V&, auto, ui::Context<V>& c) { c.notify(); }));
    }

    // True when the rows must be worked out again (at first, and after a watched change); clears the mark.
    bool take_stale() { return std::exchange(*m_stale, false); }

    // Works the view's page out again when `input_changed` or a watched change made it stale; the catalogue the
    // page is made from (`page->catalogue`) is redone from the vault only in the second case, so a keystroke
    // reuses it. `make_catalogue(items, conflicts)` makes one; `make_page(catalogue, previous page)` the page.
    // True when a new page was made.
    template<typename Page, typename MakeCatalogue, typename MakePage>
    bool refresh(std::shared_ptr<const Page>& page, bool input_changed, const VaultItems& items, ui::App& app,
                 MakeCatalogue&& make_catalogue, MakePage&& make_page)
    {
        bool stale = take_stale();
        if (!stale && page && !input_changed)
            return false;
        auto catalogue = page ? page->catalogue : nullptr;
        if (stale || !catalogue) {
            const VaultConflicts* conflicts = app.try_global<VaultConflicts>();
            catalogue = make_catalogue(items, conflicts ? *conflicts : VaultConflicts {});
        }
        page = std::make_shared<const Page>(make_page(std::move(catalogue), page.get()));
        return true;
    }

    // The pointer entered or left card `id`. Only the card that set the cell clears it, so moving straight onto the
    // next card keeps that one. True when the hovered card changed and the view has to redraw.
    bool set_hovered(const Uuid& id, bool hovered);
    const std::optional<Uuid>& hovered() const { return *m_hovered; }
    const std::shared_ptr<std::optional<Uuid>>& hovered_cell() const { return m_hovered; }

    // The group or package whose items the list shows; none for the top level.
    const std::optional<Uuid>& open_collection() const { return *m_open; }
    const std::shared_ptr<std::optional<Uuid>>& open_collection_cell() const { return m_open; }
    // True when it changed (the view redraws; a new open collection also puts the list back at its top).
    bool set_open_collection(std::optional<Uuid> id);

private:
    std::shared_ptr<bool> m_stale = std::make_shared<bool>(true);
    std::shared_ptr<std::optional<Uuid>> m_hovered = std::make_shared<std::optional<Uuid>>();
    std::shared_ptr<std::optional<Uuid>> m_open = std::make_shared<std::optional<Uuid>>();
    std::vector<ui::Subscription> m_subscriptions;
};

} // namespace vh::app
